// vekimage testcard: the generated colour test card.
#include <cstring>
#include <memory>
#include <string>

#include "tools/command.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/sizes.h"
#include "tools/testcard.h"

namespace vektool {
namespace {

struct TestCardOptions {
    std::string positional, output, type, size = "640x480";
};

int writeTestCard(const TestCardOptions &o) {
    // The name after -o wins over the positional one. This is a reference to a member of o, so it
    // copies nothing and stays valid for the whole call.
    const std::string &target = o.output.empty() ? o.positional : o.output;
    // Neither form is marked as required on the command line, since either will do, so the case of
    // no output at all is caught here.
    if (target.empty()) return usageError("testcard needs an output (-o OUT)");
    int status = 0;
    const int type = outputTypeOrFail(o.type, target, status);
    if (status) return status;
    Picture card;
    parseWxH(o.size, card.size);  // checked on the command line
    const auto rgb = makeTestCard(card.size.x, card.size.y);
    // The card is generated in a vector, but Picture keeps its pixels in a HostBuffer, so they are
    // copied into one of exactly the same size.
    card.pixels = HostBuffer::alloc(rgb.size());
    if (!card.pixels) return fail(shownOutput(target), "not enough memory for the picture");
    std::memcpy(card.pixels.get(), rgb.data(), rgb.size());
    return saveTrueColour(target, type, card);
}

}  // namespace

Command addTestCardCommand(CLI::App &parent) {
    auto o = std::make_shared<TestCardOptions>();
    CLI::App *app = parent.add_subcommand("testcard", "Write a generated colour test card");
    app->add_option("output", o->positional, "Output image file (or -o)");
    app->add_option("-o,--output", o->output, "Output image file");
    app->add_option("-t,--type", o->type, "Output type (default: from the output's name)")->check(typeCheck());
    // A bad size is refused while the line is parsed, which is why writeTestCard does not test the
    // result of parseWxH. The default text skips the check and is itself valid.
    app->add_option("-s,--size", o->size, "Size WxH (default 640x480)")->check(wxhCheck());
    return {app, [o] { return writeTestCard(*o); }};
}

}  // namespace vektool

#include "io/statuses.h"

#include "codecs/gif/lzw.h"
#include "io/dispatch.h"
#include "io/registry.h"
#include "io/row_file.h"
#include "vekimage/types.h"

namespace vek::dispatch {

int RecordedStop::ask(void *context, int total, int index) {
    auto *self = static_cast<RecordedStop *>(context);
    const int answer = self->poll_.progress(total, index);
    self->stopped_ = self->stopped_ || answer != 0;
    return answer;
}

int documented(int status) {
    switch (status) {
    case ROWFILE_CANNOT_OPEN: return IMAGE_ERR_CANNOT_OPEN;
    case ROWFILE_SHORT_HEADER:
    case ROWFILE_END: return IMAGE_ERR_READ;
    case ROWFILE_WRONG_FORMAT:
    case ROWFILE_UNSUPPORTED: return IMAGE_ERR_BAD_FORMAT;
    default: return writeStatus(status);
    }
}

// The row-file writers' statuses are part of the writing contract (ROWFILE_CANNOT_OPEN for a file
// that cannot be made); the LZW coder's are not.
int writeStatus(int status) { return gif::documentedStatus(status); }

int readStatus(int status, const ReadRequest &request) {
    if (status != IMAGE_ERROR) return documented(status);
    const int type = request.source.inMemory() ? request.type : resolveType(request.source.path, request.type);
    return type >= 0 && registry::lacksMagic(request.source, type) ? IMAGE_ERR_BAD_FORMAT : status;
}

}  // namespace vek::dispatch

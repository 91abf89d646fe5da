// The statuses the entry points report, made of the codes the codecs and the row files use among
// themselves; every such code is turned into a documented one here and nowhere else.
#pragma once

#include "core/codec.h"

namespace vek::dispatch {

// The documented status an internal code of a read stands for: the row-file handle's codes where a
// whole-file read passes them on, the LZW coder's own; documented statuses as they are. Not for a
// status after a stop, whose answer is the stop rule's (see reported).
int documented(int status);

// A write's status as documented: the LZW coder's codes put in their terms.
int writeStatus(int status);

// A whole-file read's status as documented; besides, IMAGE_ERROR from the reader of a type with a
// magic number, for bytes that do not begin with it, is IMAGE_ERR_BAD_FORMAT: no file of the type.
int readStatus(int status, const ReadRequest &request);

// The caller's stop, noting whether it asked to stop: a status after a stop is the stop rule's,
// any other one a codec's own.
class RecordedStop {
public:
    explicit RecordedStop(const StopPoll &poll) : poll_(poll) {}
    RecordedStop(const RecordedStop &) = delete;
    RecordedStop &operator=(const RecordedStop &) = delete;
    // A plain poll arrives as (0, 0), which the caller's poll answers as a plain one.
    StopPoll poll() { return poll_.active() ? StopPoll(ask, this) : StopPoll(); }
    bool stopped() const { return stopped_; }

private:
    static int ask(void *context, int total, int index);
    StopPoll poll_;
    bool stopped_ = false;
};

// A call on a request with the status it reports: the stop's answer as it is, any other status
// through the mapping.
template <class Request, class Call, class Mapping>
int reported(const Request &request, Call &&call, Mapping &&mapping) {
    RecordedStop stop(request.stop);
    Request r = request;
    r.stop = stop.poll();
    const int status = call(r);
    return stop.stopped() ? status : mapping(status);
}

}  // namespace vek::dispatch

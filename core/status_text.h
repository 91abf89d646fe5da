// The sentence for each status (the exported vekImage_statusText).
#pragma once

namespace vek {

// Never null. A value that is no status gives "unknown status N", kept until the next such call
// on the same thread.
const char *statusText(int status);

}  // namespace vek

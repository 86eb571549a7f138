// Peak memory of one piece of work: how far the process's resident set rose
// above where it stood when the work began (the kernel's peak counter is
// reset first), file pages mapped by the work included.
#pragma once

#include <functional>

namespace bench {

// Bytes; negative when the system cannot reset its peak counter.
double PeakResidentGrowth(const std::function<void()>& work);

}  // namespace bench

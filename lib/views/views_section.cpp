#include "views_section.h"

namespace orx {

void ViewsSection::Enter() ORX_NO_THREAD_SAFETY_ANALYSIS { // the platform section is entered once
    const uint64_t me = platform::CurrentThreadId();
    if (owner_.load(std::memory_order_acquire) != me) {
        section_.Enter();
        owner_.store(me, std::memory_order_release);
    }
    ++nesting_;
}

void ViewsSection::Leave() ORX_NO_THREAD_SAFETY_ANALYSIS {
    if (--nesting_ > 0)
        return;
    owner_.store(0, std::memory_order_release);
    section_.Leave();
}

// Never destroyed: views may be closed while the process exits.
ViewsSection &TheViewsSection() {
    static ViewsSection *section = new ViewsSection;
    return *section;
}

} // namespace orx

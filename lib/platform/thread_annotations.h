// Lock annotations for clang's -Wthread-safety analysis: which lock guards a
// field, which functions take or give up a lock. Other compilers ignore them.
#pragma once

#include <mutex>

#if defined(__clang__)
#define ORX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORX_THREAD_ANNOTATION(x)
#endif

#define ORX_CAPABILITY(name) ORX_THREAD_ANNOTATION(capability(name))
#define ORX_SCOPED_CAPABILITY ORX_THREAD_ANNOTATION(scoped_lockable)
#define ORX_GUARDED_BY(lock) ORX_THREAD_ANNOTATION(guarded_by(lock))
#define ORX_ACQUIRE(...) ORX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ORX_RELEASE(...) ORX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ORX_REQUIRES(...) ORX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ORX_EXCLUDES(...) ORX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// For the few functions whose locking the analysis cannot follow (sections
// that are entered again by the thread that holds them).
#define ORX_NO_THREAD_SAFETY_ANALYSIS ORX_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace orx::platform {

// A plain mutex the analysis knows (the standard library's is not annotated).
class ORX_CAPABILITY("mutex") Mutex {
  public:
    void Lock() ORX_ACQUIRE() { mutex_.lock(); }
    void Unlock() ORX_RELEASE() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// Holds a Mutex for a scope.
class ORX_SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex &mutex) ORX_ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexLock() ORX_RELEASE() { mutex_.Unlock(); }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

  private:
    Mutex &mutex_;
};

} // namespace orx::platform

// The environments and handles one connection created. Numbers are issued
// per process, so a client could name another client's handle: requests may
// use only the numbers their own connection made, and when the connection
// ends, for whatever reason, everything it left open is released.
#pragma once

#include <orxio/orxio.h>

#include <cstdint>
#include <map>
#include <set>

namespace orx::server {

class ConnectionObjects {
  public:
    ConnectionObjects() = default;
    ConnectionObjects(const ConnectionObjects &) = delete;
    ConnectionObjects &operator=(const ConnectionObjects &) = delete;
    ~ConnectionObjects() { ReleaseAll(); }

    void AddEnvironment(ORK_ENV env) { environments_.insert(env); }
    void AddHandle(ORK_HANDLE handle, ORK_ENV env) { handles_[handle] = env; }
    bool OwnsEnvironment(ORK_ENV env) const { return environments_.count(env) != 0; }
    bool OwnsHandle(ORK_HANDLE handle) const { return handles_.count(handle) != 0; }

    // The library closed the handle (or the environment with its handles).
    void ForgetHandle(ORK_HANDLE handle) { handles_.erase(handle); }
    void ForgetEnvironment(ORK_ENV env);

    // Closes every handle, rolls back and frees every environment.
    void ReleaseAll();

  private:
    std::set<ORK_ENV> environments_;
    std::map<ORK_HANDLE, ORK_ENV> handles_;
};

} // namespace orx::server

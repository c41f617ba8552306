// Sets (or removes) an environment variable for the length of a scope and
// puts the earlier value back at its end.
#pragma once

#include <cstdlib>
#include <string>

namespace kq::test {

class ScopedEnvironment {
 public:
  // A null value removes the variable for the scope.
  ScopedEnvironment(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) saved_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(had_ ? saved_.c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  void Set(const char *value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string saved_;
  bool had_ = false;
};

}  // namespace kq::test

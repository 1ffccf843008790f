#pragma once

#include <vector>

namespace dizivav {

class Console;

// What a run must still undo when it ends, whichever way it ends: a failure,
// a complete run, or (on the real backends) a test's ending of the fake.
// The console runs it on its way out (Console::endProgram), the latest duty
// first. A signal or console event ends the run without it: the backends'
// InterruptCleanup does that part with what a handler may touch.
class EndOfRun {
public:
  // One thing to undo, enrolled while it is there to be undone.
  class Duty {
  public:
    Duty() = default;
    Duty(Duty &&other) noexcept;
    Duty &operator=(Duty &&other) noexcept;
    Duty(const Duty &) = delete;
    Duty &operator=(const Duty &) = delete;
    virtual ~Duty() { leave(); }

    void enrol(EndOfRun &registry);
    // Undone or kept by other means: no longer the end's business.
    void leave();
    bool enrolled() const { return registry_ != nullptr; }

    // Undoes what is left, telling the operator on console what cannot be.
    virtual void atEnd(Console &console) = 0;

  private:
    EndOfRun *registry_ = nullptr;
  };

  EndOfRun() = default;
  EndOfRun(const EndOfRun &) = delete;
  EndOfRun &operator=(const EndOfRun &) = delete;

  // Every duty still enrolled, the latest first; each leaves as it is done.
  void run(Console &console);

private:
  std::vector<Duty *> duties_;
};

} // namespace dizivav

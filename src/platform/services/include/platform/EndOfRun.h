#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dizivav {

// A file that the end of the run could not delete and so leaves behind.
struct Leftover {
  enum class Kind {
    Temporary, // a temporary file of the run, by its name
    NewCopy,   // the new copy of a file, by the name of the file it was for
  };
  Kind kind;
  std::string name;
  friend bool operator==(const Leftover &, const Leftover &) = default;
};

// What a run must still undo when it ends, whichever way it ends: a failure,
// a complete run, or (on the real backends) a test's ending of the fake.
// The console runs it on its way out (Console::endProgram), the latest duty
// first. A signal or console event ends the run without it: the backends'
// InterruptCleanup does that part with what a handler may touch.
//
// What cannot be undone is reported, not said: the layer above that talks
// to the operator gives the teller that says it.
class EndOfRun {
public:
  using Teller = std::function<void(const Leftover &)>;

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

    // Undoes what is left: what stays behind when that fails, or nothing.
    virtual std::optional<Leftover> atEnd() = 0;

  private:
    EndOfRun *registry_ = nullptr;
  };

  EndOfRun() = default;
  EndOfRun(const EndOfRun &) = delete;
  EndOfRun &operator=(const EndOfRun &) = delete;

  // Who is told what each run of the duties leaves behind.
  void tellWith(Teller teller) { teller_ = std::move(teller); }

  // Every duty still enrolled, the latest first; each leaves as it is done,
  // and what it leaves behind goes to the teller.
  void run();

private:
  std::vector<Duty *> duties_;
  Teller teller_;
};

} // namespace dizivav

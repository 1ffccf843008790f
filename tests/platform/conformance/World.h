#pragma once

// What the conformance rows need of a backend: its file system, seen from
// the current directory C:\VRQ\GEN, and the means to set up files and
// other processes around it; its console, on an 80 x 25 screen, with what
// reached the standard output and error. Each backend brings its own world;
// the rows are the same for all of them.

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dizivav::conformance {

class World {
public:
  virtual ~World() = default;

  virtual FileSystem &files() = 0;
  // The memory a run's buffers come from: the real backends' own budget.
  virtual Memory &memory() { return memory_; }

  // Paths are relative to C:\VRQ\GEN, with backslashes; names are created
  // as spelt, so "readme.txt" is a lower-case host name where the backend
  // has such names.
  virtual void addFile(const std::string &path, const std::string &bytes) = 0;
  // Without write permission: DOS's read-only attribute.
  virtual void addReadOnlyFile(const std::string &path,
                               const std::string &bytes) = 0;
  // A file no directory search lists, named name in directory.
  virtual void addHiddenFile(const std::string &directory,
                             const std::string &name) = 0;
  virtual void addDirectory(const std::string &path) = 0;
  // Another process opens the file and holds it: as a deny-none reader
  // that lets others read (shared) or exclusively, until the world ends. A
  // Lock holder is any host program that locks the file as flock(1) does; a
  // DosProgram opens it under a DOS emulator, with its share mode as the
  // emulator's lock (deny-write for reading, deny-all), since a deny-none
  // open under an emulator leaves nothing another program can see.
  enum class Holder { Lock, DosProgram };
  virtual void holdElsewhere(const std::string &path, bool exclusive,
                             Holder holder = Holder::Lock) = 0;

  // A file under a host name of its own in C:\VRQ\GEN, made as a run of
  // the tool makes its replacements (hidden where the host marks files so),
  // left by a run that ended; holdLeftover makes it one that another run
  // still writes, and holds as that run would.
  virtual void addLeftover(const std::string &hostName) = 0;
  virtual void holdLeftover(const std::string &hostName) = 0;

  virtual bool has(const std::string &path) = 0;
  virtual std::string bytes(const std::string &path) = 0;
  // Every name in the directory as the host spells it, hidden ones and
  // those without a DOS form included, sorted.
  virtual std::vector<std::string> hostNames(const std::string &directory) = 0;

  // A run of this backend's own in another process, in this world's
  // current directory, gets to the point given (see reachPoint) and is
  // interrupted there as the operator would: by SIGINT, or by Ctrl-C at its
  // console. Its exit status. Only for a backend whose runs can be
  // interrupted (Backend::interrupts).
  enum class Point { WritingReplacement, WritingTemporary };
  virtual int interruptAt(Point point) = 0;

  // False while the backend's console is not in its world yet: the console
  // rows skip, saying so.
  virtual bool hasConsole() const { return true; }
  // Where the console's standard output goes: the screen's own terminal
  // (messages move its cursor), another character device, or a file.
  enum class Output { Screen, Device, File };
  // The console, built on the first call with the output given.
  virtual Console &console(Output output) = 0;
  // A keystroke at the keyboard: a character, ESC, or the extended key
  // cursor up.
  enum class Key { Letter, Esc, Up };
  virtual void type(Key key) = 0;
  // The bytes that reached the standard output and the standard error.
  virtual std::string outputReceived() = 0;
  virtual std::string errorsReceived() = 0;
  // Runs body on the console, which ends the program: the exit status.
  virtual int runToEnd(Output output,
                       const std::function<void(Console &)> &body) = 0;

private:
  Memory memory_;
};

struct Backend {
  std::string name;
  std::function<std::unique_ptr<World>()> make;
  // Its runs can be interrupted (World::interruptAt): the interrupt rows
  // are made for it.
  bool interrupts = true;
};

// Every backend of this build.
std::vector<Backend> backends();

// What a run has done when it is interrupted at the point: while writing
// the backup, it holds VRQTEXT.FR$, reads VRQTEXT.FRE and has written part
// of the copy into the replacement; while writing the list file's output,
// it has written a line into its temporary. Every file stays open. False
// when it could not get there.
inline bool reachPoint(FileSystem &fs, World::Point point) {
  // Kept open past the return: the run is interrupted while it holds them.
  static File held, model, temporary;
  static Replacement replacement;
  if (point == World::Point::WritingTemporary) {
    std::string name;
    temporary = fs.createTemporary(name);
    return temporary && temporary.write("line\n", 5) == 5;
  }
  held = fs.openExclusiveHold("VRQTEXT.FR$");
  model = fs.openSharedRead("VRQTEXT.FRE");
  if (!held || !model)
    return false;
  replacement = fs.createReplacement("VRQTEXT.FR$", model);
  return replacement && replacement.write("new", 3) == 3;
}

} // namespace dizivav::conformance

// The in-memory backend's world.

#include "World.h"

#include "platform/fake/FakePlatform.h"

namespace dizivav::conformance {
namespace {

class FakeWorld final : public World {
public:
  FileSystem &files() override { return fake_; }
  Memory &memory() override { return fake_; }
  void addFile(const std::string &path, const std::string &bytes) override {
    fake_.addFile(path, bytes);
  }
  void addReadOnlyFile(const std::string &path,
                       const std::string &bytes) override {
    fake_.addFile(path, bytes, true);
  }
  void addHiddenFile(const std::string &directory,
                     const std::string &name) override {
    fake_.addFile(directory + "\\" + name, "hidden", false, true);
  }
  void addDirectory(const std::string &path) override {
    fake_.addDirectory(path);
  }
  // To DOS, every other process is the same kind of holder.
  void holdElsewhere(const std::string &path, bool exclusive, Holder) override {
    fake_.hold(path, exclusive ? FakePlatform::Hold::Exclusive
                               : FakePlatform::Hold::Shared);
  }
  void addLeftover(const std::string &hostName) override {
    fake_.addFile(hostName, "leftover", false, true);
  }
  void holdLeftover(const std::string &hostName) override {
    fake_.hold(hostName, FakePlatform::Hold::Exclusive);
  }
  bool has(const std::string &path) override { return fake_.hasFile(path); }
  std::string bytes(const std::string &path) override {
    return fake_.fileBytes(path);
  }
  std::vector<std::string> hostNames(const std::string &directory) override {
    return fake_.namesIn(directory);
  }
  // Never asked: see backends().
  int interruptAt(Point) override { return -1; }
  Console &console(Output output) override {
    fake_.setOutputRedirected(output == Output::File);
    return fake_;
  }
  void type(Key key) override {
    if (key == Key::Letter)
      fake_.pressKey('q');
    else if (key == Key::Esc)
      fake_.pressKey(KEY_ESC);
    else {
      fake_.pressKey(0);
      fake_.pressKey(72);
    }
  }
  std::string outputReceived() override { return fake_.output(); }
  std::string errorsReceived() override { return fake_.errors(); }
  int runToEnd(Output output,
               const std::function<void(Console &)> &body) override {
    try {
      body(console(output));
    } catch (const ProgramEnded &ended) {
      return ended.status;
    }
    return -1;
  }

private:
  FakePlatform fake_;
};

} // namespace

std::unique_ptr<World> makeFakeWorld() { return std::make_unique<FakeWorld>(); }

} // namespace dizivav::conformance

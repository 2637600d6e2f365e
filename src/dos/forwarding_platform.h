// ForwardingPlatform: passes every call on to another Platform. Tests derive from it and override
// only the calls they want to change (a fixed clock, a free-space figure, an injected fault).
#ifndef ZAVO_DOS_FORWARDING_PLATFORM_H_
#define ZAVO_DOS_FORWARDING_PLATFORM_H_

#include "dos/platform.h"

namespace zavo::dos {

// Hands each call with its arguments unchanged to one target platform and returns that platform's
// answer, keeping no state but the reference to it. The calls for which Platform has a default are
// forwarded too, because the default would otherwise answer in place of the target. Once a call
// has reached the target, anything it calls in turn runs on the target, so an override in a
// derived class is not seen from there. A derived class therefore has to override related calls
// together, as a change to one does not carry over to the others.
class ForwardingPlatform : public Platform {
 public:
  // Keeps a reference and takes no ownership, so the target must outlive this object.
  explicit ForwardingPlatform(Platform& target) : target_(target) {}

  Status Open(std::string_view path, OpenMode mode, FileId* file) override {
    return target_.Open(path, mode, file);
  }
  Status Read(FileId file, char* buffer, std::size_t size, std::size_t* got) override {
    return target_.Read(file, buffer, size, got);
  }
  Status Write(FileId file, const char* data, std::size_t size) override {
    return target_.Write(file, data, size);
  }
  // The target's WriteBoth ends in the target's own writes, never in an overridden Write of a
  // derived class. A class that drops or fails writes must override this as well, as
  // DryRunPlatform does by going back to Platform::WriteBoth, which calls Write twice on the
  // derived object.
  Status WriteBoth(FileId file, std::string_view first, std::string_view second) override {
    return target_.WriteBoth(file, first, second);
  }
  Status Seek(FileId file, std::int64_t offset, SeekFrom from, std::int64_t* position) override {
    return target_.Seek(file, offset, from, position);
  }
  Status Truncate(FileId file, std::int64_t size) override { return target_.Truncate(file, size); }
  Status Sync(FileId file) override { return target_.Sync(file); }
  // Platform's default does nothing, so without this the hint would be lost with no error to show
  // it.
  void StartWriteBack(FileId file, std::int64_t offset, std::int64_t length) override {
    target_.StartWriteBack(file, offset, length);
  }
  Status Close(FileId file) override { return target_.Close(file); }
  Status StatHandle(FileId file, FileInfo* info) override { return target_.StatHandle(file, info); }
  Status ApplyAccess(FileId file, const FileInfo& model, AccessKept* kept) override {
    return target_.ApplyAccess(file, model, kept);
  }
  // The handle comes from the target. A derived class that hands out FileIds of its own must keep
  // them apart from these, since both kinds arrive at the same Close and TryLock.
  Status OpenDirectory(std::string_view path, FileId* file) override {
    return target_.OpenDirectory(path, file);
  }
  Status TryLock(FileId file, bool* taken) override { return target_.TryLock(file, taken); }
  // MonotonicMillis is expected to show the pause, so a derived class that fakes one of the two
  // should fake the other to match.
  void Pause(std::int64_t millis) override { target_.Pause(millis); }
  Status FindWriters(FileId file, bool* found) override { return target_.FindWriters(file, found); }
  Status NameWriter(FileId file, std::string* writer) override {
    return target_.NameWriter(file, writer);
  }
  Status HoldOpens(FileId file) override { return target_.HoldOpens(file); }
  Status ReleaseOpens(FileId file) override { return target_.ReleaseOpens(file); }
  Status HoldsOpens(FileId file, bool* holding) override {
    return target_.HoldsOpens(file, holding);
  }
  // Platform's default is true, which would be wrong over a target whose renames disturb open
  // handles.
  bool HandlesSurviveRenames() override { return target_.HandlesSurviveRenames(); }
  Status StatPath(std::string_view path, FileInfo* info) override {
    return target_.StatPath(path, info);
  }
  Status Remove(std::string_view path) override { return target_.Remove(path); }
  // This call and the others relative to a directory go to the target's versions, not through
  // StatLink, Remove, Open, Rename or Link of this object. Overriding only the call by name leaves
  // the relative one acting on the target.
  Status StatAt(FileId directory, std::string_view path, FileInfo* info) override {
    return target_.StatAt(directory, path, info);
  }
  Status RemoveAt(FileId directory, std::string_view path) override {
    return target_.RemoveAt(directory, path);
  }
  Status OpenAt(FileId directory, std::string_view path, OpenMode mode, FileId* file) override {
    return target_.OpenAt(directory, path, mode, file);
  }
  Status RenameAt(FileId directory, std::string_view from, std::string_view to,
                  RenameMode mode) override {
    return target_.RenameAt(directory, from, to, mode);
  }
  Status LinkAt(FileId directory, std::string_view from, std::string_view to) override {
    return target_.LinkAt(directory, from, to);
  }
  Status Rename(std::string_view from, std::string_view to, RenameMode mode) override {
    return target_.Rename(from, to, mode);
  }
  Status Link(std::string_view from, std::string_view to) override {
    return target_.Link(from, to);
  }
  Status ListNames(std::string_view directory, std::vector<std::string>* names) override {
    return target_.ListNames(directory, names);
  }
  Status SyncDirectoryOf(std::string_view path) override { return target_.SyncDirectoryOf(path); }
  Status ResolveLinks(std::string_view path, std::string* target) override {
    return target_.ResolveLinks(path, target);
  }
  // Platform's default allows everything, so a refusal by the target would go unnoticed if this
  // were not passed on.
  Status CheckAccess(std::string_view path, AccessKind kind) override {
    return target_.CheckAccess(path, kind);
  }
  Status FreeSpace(std::string_view directory, std::int64_t* bytes) override {
    return target_.FreeSpace(directory, bytes);
  }
  Status DirectoryName(std::string_view path, std::string* directory) override {
    return target_.DirectoryName(path, directory);
  }
  Status StatLink(std::string_view path, FileInfo* info) override {
    return target_.StatLink(path, info);
  }
  Status ReadLink(std::string_view path, std::string* target) override {
    return target_.ReadLink(path, target);
  }
  // Platform's default sees only the permission bits; the target may also know the entries of an
  // access list.
  Status WritersOf(std::string_view path, Writers* writers) override {
    return target_.WritersOf(path, writers);
  }
  Status GroupMembers(std::uint32_t group, std::vector<std::uint32_t>* users,
                      bool* known) override {
    return target_.GroupMembers(group, users, known);
  }
  std::string UserName(std::uint32_t user) override { return target_.UserName(user); }
  std::string GroupName(std::uint32_t group) override { return target_.GroupName(group); }
  // The default reports has_owners as false, which would turn the owner checks off over a target
  // that does have owners.
  ProcessUser CurrentUser() override { return target_.CurrentUser(); }
  Status FindUser(std::uint32_t user, UserEntry* entry) override {
    return target_.FindUser(user, entry);
  }
  // Takes lasting effect on the target: a wrapper cannot undo it by going out of scope.
  Status ActAs(std::uint32_t user, std::uint32_t group) override {
    return target_.ActAs(user, group);
  }
  Status WriteConsole(std::string_view data) override { return target_.WriteConsole(data); }
  bool ConsoleIsTerminal() override { return target_.ConsoleIsTerminal(); }
  std::int64_t MonotonicMillis() override { return target_.MonotonicMillis(); }
  SystemDateTime Now() override { return target_.Now(); }
  std::vector<std::string> EnvironmentBlock() override { return target_.EnvironmentBlock(); }
  Status RunCommand(std::string_view interpreter, std::string_view command,
                    std::uint32_t new_file_modes, std::uint32_t* completion) override {
    return target_.RunCommand(interpreter, command, new_file_modes, completion);
  }
  // Gives out the target's own block, so a heap end set through it is changed for the target as
  // well.
  MemoryBlock& Memory() override { return target_.Memory(); }

 protected:
  // Lets a derived class reach the target past its own overrides, for instance to do the real call
  // after its own check.
  Platform& target() { return target_; }

 private:
  Platform& target_;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_FORWARDING_PLATFORM_H_

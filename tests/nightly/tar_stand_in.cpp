// A stand-in for the tar.exe that Windows ships, for the nightly job under wine (which has none).
// An archive is one file: its members one after the other, each a line "NAME SIZE" and SIZE
// bytes. It does what the shipped Windows command files ask of tar, with tar's effect:
//   tar -tf ARCHIVE [MEMBER]         lists the members (exit 1 when MEMBER is not among them)
//   tar -rf ARCHIVE MEMBER           appends MEMBER (a second one of a name is added as well)
//   tar [--format zip] -cf ARCHIVE MEMBER   writes the archive anew with MEMBER alone
//   tar -xf ARCHIVE -C DIR MEMBER    writes the last member of that name into DIR
// An archive cut short fails every call on it ("Unexpected EOF in archive"), as tar's does.
// TAR_CUT names a file of lines "PREFIX full" or "PREFIX kill": the first member written whose
// name begins with PREFIX is written half, and then tar fails as on a full disk (full) or is
// killed with the zavo that started it and the cmd between them (kill), as taskkill /f /t
// does at the nightly job's bound; the line is taken out of the file.
#include <windows.h>
// tlhelp32.h needs windows.h before it.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Member {
  std::string name;
  std::string data;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "tar: %s\n", text.c_str());
  return 1;
}

bool ReadFile(const std::string& name, std::string* text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The members of ARCHIVE; false, with a message, when it cannot be read or is cut short.
bool ReadArchive(const std::string& archive, std::vector<Member>* members) {
  std::string text;
  if (!ReadFile(archive, &text)) return Fail("Error opening archive: " + archive) == 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    std::istringstream header(end == std::string::npos ? "" : text.substr(at, end - at));
    Member member;
    size_t size = 0;
    if (!(header >> member.name >> size) || text.size() - (end + 1) < size) {
      return Fail("Unexpected EOF in archive") == 0;
    }
    member.data = text.substr(end + 1, size);
    members->push_back(member);
    at = end + 1 + size;
  }
  return true;
}

// The mode ("full" or "kill") of the TAR_CUT line whose prefix begins NAME, taken out of the file.
std::string TakeCut(const std::string& name) {
  const char* cuts = std::getenv("TAR_CUT");
  std::string text;
  if (cuts == nullptr || !ReadFile(cuts, &text)) return "";
  std::istringstream lines(text);
  std::string prefix, mode, found, rest;
  while (lines >> prefix >> mode) {
    if (found.empty() && name.compare(0, prefix.size(), prefix) == 0) {
      found = mode;
    } else {
      rest += prefix + " " + mode + "\n";
    }
  }
  if (!found.empty()) std::ofstream(cuts, std::ios::binary) << rest;
  return found;
}

// Ends the processes above this one up to the first zavo (from the top down, so that none of
// them sees another end), then this one.
[[noreturn]] void KillUpToZavo() {
  std::vector<DWORD> line;
  DWORD pid = GetCurrentProcessId();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  for (bool zavo = false; !zavo && line.size() < 8;) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
      if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
    }
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
      if (entry.th32ProcessID == parent) {
        zavo = _strnicmp(entry.szExeFile, "zavo", 4) == 0;
        line.push_back(parent);
      }
    }
    if (line.empty() || line.back() != parent) break;
    pid = parent;
  }
  if (line.empty() || line.size() == 8) Fail("stand-in: no zavo above this tar to kill");
  for (auto p = line.rbegin(); p != line.rend(); ++p) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, *p);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
  }
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);
}

// Writes MEMBER (the file of that name) into ARCHIVE after the members KEPT.
int Write(const std::string& archive, std::vector<Member> kept, const std::string& name) {
  Member member{name, ""};
  if (!ReadFile(name, &member.data)) return Fail(name + ": Cannot stat");
  kept.push_back(member);
  std::string text;
  for (const Member& each : kept) {
    text += each.name + " " + std::to_string(each.data.size()) + "\n" + each.data;
  }
  const std::string cut = TakeCut(name);
  if (!cut.empty()) text.resize(text.size() - member.data.size() / 2);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return Fail(archive + ": Write error");
  }
  if (cut == "kill") KillUpToZavo();
  return cut.empty() ? 0 : Fail(archive + ": Write error: No space left on device");
}

int List(const std::string& archive, const std::string& wanted) {
  std::vector<Member> members;
  if (!ReadArchive(archive, &members)) return 1;
  bool found = false;
  for (const Member& member : members) {
    if (wanted.empty() || member.name == wanted) std::printf("%s\n", member.name.c_str());
    found = found || member.name == wanted;
  }
  return wanted.empty() || found ? 0 : Fail(wanted + ": Not found in archive");
}

int Extract(const std::string& archive, const std::string& dir, const std::string& wanted) {
  std::vector<Member> members;
  if (!ReadArchive(archive, &members)) return 1;
  const Member* last = nullptr;
  for (const Member& member : members) {
    if (member.name == wanted) last = &member;
  }
  if (last == nullptr) return Fail(wanted + ": Not found in archive");
  std::ofstream out(dir + "\\" + wanted, std::ios::binary | std::ios::trunc);
  out << last->data;
  return out.flush() ? 0 : Fail(dir + "\\" + wanted + ": Can't create");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 2 && args[0] == "--format" && args[1] == "zip")
    args.erase(args.begin(), args.begin() + 2);
  const std::string mode = args.empty() ? "" : args[0];
  if ((args.size() == 2 || args.size() == 3) && mode == "-tf") {
    return List(args[1], args.size() == 3 ? args[2] : "");
  }
  if (args.size() == 3 && mode == "-cf") return Write(args[1], {}, args[2]);
  if (args.size() == 3 && mode == "-rf") {
    std::vector<Member> members;
    std::string text;
    if (ReadFile(args[1], &text) && !ReadArchive(args[1], &members)) return 1;
    return Write(args[1], members, args[2]);
  }
  if (args.size() == 5 && mode == "-xf" && args[2] == "-C")
    return Extract(args[1], args[3], args[4]);
  return Fail("stand-in: unknown call");
}

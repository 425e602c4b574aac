/*
 * Turns the archiver's arguments into an ArchiverInvocation. It reads the command first, then the
 * switches that follow it, then the archive. Of the arguments left, the last may become the
 * destination, and the rest are masks.
 */
#include "tools/archiver_command.h"

#include "platform/strings.h"

namespace vanta {

namespace {

bool LooksLikeFolder(const std::string& arg) {
  // An empty argument yields '\0' and is never a folder. A trailing separator or a drive colon
  // marks a folder without asking the file system.
  char last = arg.empty() ? '\0' : arg.back();
  return last == '\\' || last == '/' || last == ':';
}

void ReadSwitch(const std::string& arg, ArchiverInvocation& invocation) {
  if (SameText(arg, "-o+")) {
    invocation.overwrite = true;
  } else if (SameText(arg, "-o-")) {
    invocation.overwrite = false;
  } else {
    throw Error(ErrorCode::kUsage, "unknown switch \"" + arg + "\" (only -o+ and -o- are accepted)");
  }
}

}  // namespace

ArchiverInvocation ParseArchiverArguments(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& isFolder) {
  if (args.empty()) throw Error(ErrorCode::kUsage, "no command given (e or x)");
  ArchiverInvocation invocation;
  if (SameText(args[0], "x")) {
    invocation.keepFolders = true;
  } else if (!SameText(args[0], "e")) {
    throw Error(ErrorCode::kUsage, "unknown command \"" + args[0] + "\" (only e and x are accepted)");
  }
  size_t i = 1;
  // Switches are read only between the command and the archive. An empty argument or one not
  // starting with '-' ends them, and a later switch overrides an earlier one.
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) ReadSwitch(args[i], invocation);
  if (i == args.size()) throw Error(ErrorCode::kUsage, "no archive given");
  invocation.archive = args[i++];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Only the last remaining argument can be the destination: "x a.rar *.txt out\" gives masks
  // {"*.txt"} and destination "out\". When that is the only argument left, the masks stay empty.
  if (!rest.empty() && (LooksLikeFolder(rest.back()) || isFolder(rest.back()))) {
    invocation.destination = rest.back();
    rest.pop_back();
  }
  invocation.masks = std::move(rest);
  return invocation;
}

}  // namespace vanta

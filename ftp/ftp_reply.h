#pragma once

#include <string>
#include <vector>

namespace vanta {

// One numbered reply of a line-oriented protocol (FTP, SMTP, ...).
struct FtpReply {
  int NumericCode = 0;             // 0 when the code is not a number
  std::string TextCode;            // the code as sent, normally three digits
  std::vector<std::string> Text;   // each line without its first four characters
  std::vector<std::string> Lines;  // each line whole, without surrounding blanks

  // The Text lines, each followed by CR LF.
  std::string TextWithLineBreaks() const {
    std::string s;
    for (const auto& line : Text) s += line + "\r\n";
    return s;
  }
};

}  // namespace vanta

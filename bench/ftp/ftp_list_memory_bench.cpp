// Peak heap memory of receiving and parsing a listing, beside the listing's
// own size: the FTP client lists from a small server on loopback (a thread
// of this program, speaking just enough FTP), splits the lines and parses
// them; the program's heap is tracked by counting every allocation. Printed
// per listing: its bytes and lines, the peak heap above what was live
// before, and their ratio, which should stay a small constant as listings
// grow.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "ftp/ftp_client.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void Count(void* p) {
  const std::size_t now = live += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

int Listen(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

void SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ReadCommand(int fd) {
  std::string line;
  char c;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
  return line;
}

// Answers one session: login, TYPE, SYST, PASV and one LIST of `listing`.
void Serve(int control, int data, int dataPort, const std::string& listing) {
  const int c = ::accept(control, nullptr, nullptr);
  SendAll(c, "220 bench\r\n");
  for (std::string command = ReadCommand(c); !command.empty(); command = ReadCommand(c)) {
    if (command.rfind("PASV", 0) == 0) {
      SendAll(c, "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) + "," +
                     std::to_string(dataPort % 256) + ")\r\n");
    } else if (command.rfind("LIST", 0) == 0) {
      const int d = ::accept(data, nullptr, nullptr);
      SendAll(c, "150 listing\r\n");
      SendAll(d, listing);
      ::close(d);
      SendAll(c, "226 done\r\n");
    } else if (command.rfind("USER", 0) == 0) {
      SendAll(c, "230 in\r\n");
    } else {
      SendAll(c, "200 ok\r\n");
    }
  }
  ::close(c);
}

std::string Listing(int lines, int nameLength) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string name = "file" + std::to_string(i);
    name.resize(static_cast<std::size_t>(nameLength), 'x');
    text += "-rw-r--r--   1 ftp      ftp      " + std::to_string(1000 + i) + " Mar  5 14:07 " + name + ".rar\r\n";
  }
  return text;
}

void Measure(int lines, int nameLength) {
  const std::string listing = Listing(lines, nameLength);
  int controlPort = 0, dataPort = 0;
  const int control = Listen(&controlPort);
  const int data = Listen(&dataPort);
  std::thread server(Serve, control, data, dataPort, std::cref(listing));
  std::size_t parsed = 0;
  std::size_t before = 0;
  {
    vanta::FtpClient ftp;
    ftp.Host = "127.0.0.1";
    ftp.Port = controlPort;
    ftp.Username = "bench";
    ftp.Passive = true;
    ftp.ReadTimeout = std::chrono::milliseconds(30000);
    ftp.ListingMaxBytes = INT64_MAX;
    ftp.ListingMaxLines = SIZE_MAX;
    ftp.Connect(true);
    before = live.load();
    peak = before;
    ftp.List(nullptr, "", true);
    parsed = static_cast<std::size_t>(ftp.DirectoryListing().Count());
    ftp.Disconnect();
  }
  server.join();
  ::close(control);
  ::close(data);
  const std::size_t used = peak.load() - before;
  std::printf("%9d %12zu %9zu %14zu %8.2f\n", lines, listing.size(), parsed, used,
              static_cast<double>(used) / static_cast<double>(listing.size()));
}

}  // namespace

int main() {
  std::printf("%9s %12s %9s %14s %8s\n", "lines", "bytes", "entries", "peak heap", "ratio");
  for (int nameLength : {12, 120}) {
    for (int lines : {10000, 50000, 100000}) Measure(lines, nameLength);
  }
  return 0;
}

// Fetches one file with the HTTP client, as the update run does, and prints
// the peak resident memory of the process in KiB.
// Usage: http_get_bench <url> <local path> <CA file> [stop after N bytes | continue]
// "stop N" ends the transfer once N bytes are on the disk (a cut), leaving
// the part; "continue" fetches the rest of an existing part (Range; the part
// is taken as it is, as curl -C - takes it).
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "ftp/byte_stream.h"
#include "http/http_client.h"

namespace {

struct Stopped {};

// Passes writes on to the file until `stopAt` bytes are in it.
class StoppingStream : public vanta::OutputStream {
 public:
  StoppingStream(vanta::OutputStream& target, std::int64_t stopAt) : target_(target), stopAt_(stopAt) {}
  void Write(const char* data, std::size_t size) override {
    const std::int64_t room = stopAt_ - target_.Position();
    if (static_cast<std::int64_t>(size) >= room) {
      target_.Write(data, static_cast<std::size_t>(room));
      throw Stopped();
    }
    target_.Write(data, size);
  }
  std::int64_t Position() const override { return target_.Position(); }
  std::int64_t Size() const override { return target_.Size(); }
  void Truncate() override { target_.Truncate(); }

 private:
  vanta::OutputStream& target_;
  std::int64_t stopAt_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: %s url local cafile [stop N | continue]\n", argv[0]);
    return 2;
  }
  const std::string mode = argc >= 5 ? argv[4] : "";
  try {
    vanta::HttpOptions options;
    options.caFile = argv[3];
    vanta::HttpClient http(options);
    vanta::CancelToken cancel;
    const bool continuing = mode == "continue";
    std::unique_ptr<vanta::FileOutputStream> file =
        continuing ? vanta::FileOutputStream::Append(vanta::HostFileSystem(), argv[2])
                   : vanta::FileOutputStream::Create(vanta::HostFileSystem(), argv[2]);
    vanta::HttpRequest request{.url = argv[1], .offset = continuing ? file->Position() : 0};
    try {
      if (mode == "stop") {
        StoppingStream stopping(*file, std::stoll(argv[5]));
        http.Fetch(request, stopping, cancel);
      } else {
        const vanta::HttpResponse response = http.Fetch(request, *file, cancel);
        if (!response.continued) throw std::runtime_error("the server did not continue the file");
      }
    } catch (const Stopped&) {
    }
    file->Finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

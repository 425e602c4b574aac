#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "platform/cancel_token.h"
#include "update/mirror_choice.h"
#include "update/publication_source.h"
#include "update/release_manifest.h"

// The publication on web mirrors (HTTPS, or HTTP for a local mirror): the
// static tree of the publisher's `lumo` folder under each base URL. There is
// no listing: what a folder holds is what the chosen manifest lists there
// (its files and their patches, by size), so nothing but files is asked of a
// mirror. The manifest and its signature are the ones the mirrors were
// chosen by (mirror_choice.h), given again without a request. Files come
// from one mirror at a time, the first of the chosen ones until the caller
// moves on (UseMirror); a cut file is continued with Range and If-Range.
namespace vanta {

class HttpPublicationSource final : public PublicationSource {
 public:
  // `http` and `cancel` must outlive the source; `choice.mirrors` must not be
  // empty.
  HttpPublicationSource(HttpClient& http, MirrorChoice choice, const CancelToken& cancel);

  // The files of `folder` the manifest lists, with their patches, in the
  // manifest's order; each entry's time is the manifest's time of the file
  // (a "time" record), else its issue time, in local time. A manifest that
  // does not parse lists nothing.
  SourceFolder List(const std::string& folder) override;
  void EnterFolder(const std::string& folder) override;
  // Never asked: every entry gives its size. -1.
  std::int64_t Size(const std::string& name) override;
  // From the mirror in use. The root's manifest and signature are the
  // chosen ones. A file the mirror does not have (404, 410) raises
  // ReplyError 550, another refusal ReplyError 450; a mirror that will not
  // continue the file at `offset` raises RestartRefusedError, after which
  // CanContinue is false for this session; the rest as HttpClient::Fetch.
  // Never returns a reason: a cut raises.
  std::optional<std::string> Fetch(const std::string& name, OutputStream& sink, std::int64_t offset) override;
  bool CanContinue() override { return canContinue_; }
  // A web session is never lost: every request stands alone.
  bool Usable() const override { return true; }
  void Reopen() override {}
  void Close() override {}

  // The mirrors, in the order they are tried; the first is in use at the start.
  const std::vector<std::string>& Mirrors() const { return mirrors_; }
  void UseMirror(std::size_t index);
  const std::string& MirrorInUse() const { return mirrors_[mirror_]; }

 private:
  void FetchChosen(const std::optional<std::string>& text, const std::string& name, OutputStream& sink);

  HttpClient& http_;
  const CancelToken& cancel_;
  PublishedManifest published_;
  std::optional<ReleaseManifest> manifest_;
  std::vector<std::string> mirrors_;
  std::size_t mirror_ = 0;
  std::string entered_;
  bool canContinue_ = true;
  // The validator of each URL's last reply: a cut file is continued only
  // while the mirror's file is still that one.
  std::map<std::string, std::string> validators_;
};

}  // namespace vanta

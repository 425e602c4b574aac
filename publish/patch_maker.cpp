/*
 * Builds a zstd patch. It reads both versions whole and sets up an encoder with the base as its
 * reference prefix and a window sized from both lengths. It then compresses the target into one
 * frame and writes that frame synced. Every zstd result passes through Check, which turns error
 * codes into vanta::Error. EncoderFree releases the encoder on every path, thrown or not.
 */
#include "publish/patch_maker.h"

#include <zstd.h>

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"
#include "publish/publication.h"
#include "update/patch_apply.h"

namespace vanta {
namespace {

struct EncoderFree {
  void operator()(ZSTD_CCtx* encoder) const { ZSTD_freeCCtx(encoder); }
};

std::size_t Check(std::size_t code) {
  if (ZSTD_isError(code)) throw Error(std::string("zstd: ") + ZSTD_getErrorName(code));
  return code;
}

std::string WholeFile(FileSystem& files, const std::filesystem::path& path) {
  const std::optional<std::int64_t> size = files.FileSize(path.string());
  std::optional<std::string> bytes = ReadHostFile(files, path, size ? static_cast<std::size_t>(*size) : 0);
  // A base or target that is missing throws a kFileSystem error naming it.
  if (!bytes) throw Error(ErrorCode::kFileSystem, "Falta o arquivo " + ProgramName(path) + ".");
  return std::move(*bytes);
}

}  // namespace

std::string EncoderUnavailableText() { return "zstd: sem memória"_cp1252; }

std::uintmax_t MakePatch(FileSystem& files, const std::filesystem::path& base, const std::filesystem::path& target,
                         const std::filesystem::path& patch, int level) {
  const std::string from = WholeFile(files, base);
  const std::string to = WholeFile(files, target);
  std::unique_ptr<ZSTD_CCtx, EncoderFree> encoder(ZSTD_createCCtx());
  if (!encoder) throw Error(EncoderUnavailableText());
  // The window log is derived from both sizes, so matches can reach back across the whole base
  // prefix while the target is encoded.
  const int windowLog = PatchWindowLog(static_cast<std::int64_t>(from.size()), static_cast<std::int64_t>(to.size()));
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_compressionLevel, level));
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, windowLog));
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_enableLongDistanceMatching, 1));
  // The frame carries a checksum of the content, so a decoder can detect output that does not
  // reproduce the target.
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_checksumFlag, 1));
  // zstd only references the prefix bytes and does not copy them, so `from` must stay alive until
  // compress2 returns. The prefix applies to this one compression only.
  Check(ZSTD_CCtx_refPrefix(encoder.get(), from.data(), from.size()));
  // ZSTD_compressBound is the worst-case frame size, so a single compress2 call fits. The string
  // is then cut to the frame's real size.
  std::string frame(ZSTD_compressBound(to.size()), '\0');
  frame.resize(Check(ZSTD_compress2(encoder.get(), frame.data(), frame.size(), to.data(), to.size())));
  WriteSynced(files, patch, frame);
  return frame.size();
}

}  // namespace vanta

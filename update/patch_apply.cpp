/*
 * Rebuilds a file from a local base copy and a zstd patch. The base is read whole, checked against
 * its SHA-256, and given to the decoder as a reference prefix with a window wide enough for base
 * and result together. The patch is then streamed through in blocks. Each decoded chunk reaches
 * the result only while the total stays within the published size. Every failure throws an Error
 * with ErrorCode::kTransfer and a Windows-1252 reason.
 */
#include "update/patch_apply.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sha256.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr std::size_t kPatchBlock = 1 << 17;

struct DecoderFree {
  void operator()(ZSTD_DCtx* decoder) const { ZSTD_freeDCtx(decoder); }
};
using Decoder = std::unique_ptr<ZSTD_DCtx, DecoderFree>;

// A patch that could not be applied.
[[noreturn]] void Fail(const std::string& reason) { throw Error(ErrorCode::kTransfer, reason); }

void Check(std::size_t code) {
  if (ZSTD_isError(code)) Fail(std::string("remendo danificado ("_cp1252) + ZSTD_getErrorName(code) + ").");
}

// The whole base, read once into memory of exactly its size and checked
// against its hash: the patch only fits that copy.
std::string ReadBase(FileSystem& files, const std::string& basePath, const std::string& baseSha256) {
  const std::optional<std::int64_t> size = files.FileSize(basePath);
  int error = 0;
  // A file whose size cannot be taken is treated as unreadable without being opened.
  const std::unique_ptr<ReadableFile> file = size ? files.OpenFile(basePath, error) : nullptr;
  if (!file) Fail("a cópia local não pôde ser lida."_cp1252);
  std::string base(static_cast<std::size_t>(*size), '\0');
  std::size_t done = 0;
  char probe = 0;
  for (;;) {
    // Once exactly the expected size is read, one more byte is probed: a file that grew fails, and
    // one that shrank ends with `done` short of the size.
    const bool full = done == base.size();
    const long got = full ? file->Read(&probe, 1, error) : file->Read(base.data() + done, base.size() - done, error);
    if (got < 0) Fail("a cópia local não pôde ser lida."_cp1252);
    if (got == 0) break;
    if (full) Fail("a cópia local mudou desde que foi conferida."_cp1252);
    done += static_cast<std::size_t>(got);
  }
  // The patch only fits this exact copy, so any change since it was checked is refused.
  if (done != base.size() || Sha256Hex(base) != baseSha256) Fail("a cópia local mudou desde que foi conferida."_cp1252);
  return base;
}

Decoder NewDecoder(const std::string& base, std::int64_t resultSize) {
  Decoder decoder(ZSTD_createDCtx());
  if (!decoder) Fail("sem memória para o remendo."_cp1252);
  Check(ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax,
                               PatchWindowLog(static_cast<std::int64_t>(base.size()), resultSize)));
  // The decoder keeps a reference to `base` rather than a copy, so `base` must outlive it; in
  // ApplyPatch it is declared before the decoder for that reason.
  Check(ZSTD_DCtx_refPrefix(decoder.get(), base.data(), base.size()));
  return decoder;
}

// Writes the decoded bytes, refusing any past the result's size.
void Deliver(OutputStream& result, const char* data, std::size_t size, std::int64_t& written, std::int64_t resultSize) {
  // The check comes before Write, so no byte past resultSize ever reaches the result.
  if (static_cast<std::int64_t>(size) > resultSize - written) Fail("o remendo gera um arquivo maior que o publicado.");
  result.Write(data, size);
  written += static_cast<std::int64_t>(size);
}

}  // namespace

int PatchWindowLog(std::int64_t baseSize, std::int64_t resultSize) {
  const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  // The span is at least 1, so empty files still give the lower bound.
  const auto span = static_cast<std::uint64_t>(std::max<std::int64_t>(baseSize + resultSize, 1));
  int log = bounds.lowerBound;
  while (log < bounds.upperBound && (std::uint64_t{1} << log) < span) ++log;
  return log;
}

void ApplyPatch(FileSystem& files, const std::string& basePath, const std::string& baseSha256,
                const std::string& patchPath, std::int64_t resultSize, OutputStream& result) {
  const std::string base = ReadBase(files, basePath, baseSha256);
  const Decoder decoder = NewDecoder(base, resultSize);
  int error = 0;
  const std::unique_ptr<ReadableFile> patch = files.OpenFile(patchPath, error);
  if (!patch) Fail("o remendo não pôde ser lido."_cp1252);
  std::vector<char> in(kPatchBlock);
  std::vector<char> out(ZSTD_DStreamOutSize());
  std::int64_t written = 0;
  // Starting non-zero means an empty patch fails below as incomplete.
  std::size_t pending = 1;  // bytes the frame still needs; 0 once it ended
  for (;;) {
    const long got = patch->Read(in.data(), in.size(), error);
    if (got < 0) Fail("o remendo não pôde ser lido."_cp1252);
    if (got == 0) break;
    ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
    while (input.pos < input.size) {
      // A frame that has ended must not be followed by more input.
      if (pending == 0) Fail("o remendo tem dados depois do fim.");
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      pending = ZSTD_decompressStream(decoder.get(), &output, &input);
      Check(pending);
      Deliver(result, out.data(), output.pos, written, resultSize);
    }
  }
  // The last bytes may still wait in the decoder.
  while (pending != 0) {
    ZSTD_inBuffer input{nullptr, 0, 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    pending = ZSTD_decompressStream(decoder.get(), &output, &input);
    Check(pending);
    // No output while the decoder still wants input means the patch file was cut short.
    if (output.pos == 0 && pending != 0) Fail("o remendo está incompleto."_cp1252);
    Deliver(result, out.data(), output.pos, written, resultSize);
  }
  // A result shorter than published is refused here; a longer one was already refused by Deliver.
  if (written != resultSize) Fail("o remendo gera um arquivo de outro tamanho.");
}

}  // namespace vanta

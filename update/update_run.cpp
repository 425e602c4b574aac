#include "update/update_run.h"

#include <exception>
#include <optional>
#include <utility>

#include "platform/error.h"
#include "platform/secret_scrubber.h"
#include "platform/store_identity.h"
#include "schema/schema_engine.h"
#include "update/ftp_publication_source.h"
#include "update/local_hash_cache.h"
#include "update/release_signature.h"
#include "update/run_executor.h"
#include "update/run_planner.h"

namespace vanta {
namespace {

// While it lives, the client's status and transfer notifications go to the
// observer; the handlers set before are put back when it goes.
class ObservedClient {
 public:
  ObservedClient(FtpClient& ftp, RunObserver& observer)
      : ftp_(ftp),
        onStatus_(std::move(ftp.OnStatus)),
        onWorkBegin_(std::move(ftp.OnWorkBegin)),
        onWork_(std::move(ftp.OnWork)),
        onWorkEnd_(std::move(ftp.OnWorkEnd)) {
    ftp.OnStatus = [&observer](ConnectionStatus status, const std::string& text) {
      observer.ConnectionStatusChanged(status, text);
    };
    ftp.OnWorkBegin = [&observer](WorkMode mode, std::int64_t countMax) { observer.TransferBegan(mode, countMax); };
    ftp.OnWork = [&observer](WorkMode mode, std::int64_t count) { observer.TransferProgressed(mode, count); };
    ftp.OnWorkEnd = [&observer](WorkMode mode) { observer.TransferEnded(mode); };
  }
  ~ObservedClient() {
    ftp_.OnStatus = std::move(onStatus_);
    ftp_.OnWorkBegin = std::move(onWorkBegin_);
    ftp_.OnWork = std::move(onWork_);
    ftp_.OnWorkEnd = std::move(onWorkEnd_);
  }
  ObservedClient(const ObservedClient&) = delete;
  ObservedClient& operator=(const ObservedClient&) = delete;

 private:
  FtpClient& ftp_;
  StatusEvent onStatus_;
  WorkBeginEvent onWorkBegin_;
  WorkEvent onWork_;
  WorkEndEvent onWorkEnd_;
};

// What a run and its preview share up to the plan: the settings, the
// session on the update server and the plan made over it.
class PlannedRun {
 public:
  PlannedRun(const UpdatePlan& update, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
             const UpdateRunServices& services, const CancelToken& cancel)
      : observed_(ftp, observer),
        ftp_(ftp),
        files_(services.installation.files),
        source_(ftp, [&observer, &ftp] {
          observer.ServerConnected({ftp.Host, ftp.Port, ftp.Secured(), ftp.PeerSubject()});
        }) {
    observer.RunStarted();
    settings_ = services.loadSettings();
    Connect(schema);
    plan_ = RunPlanner(source_, files_, hashes_ ? &*hashes_ : nullptr, cancel).Plan(update, trust_);
  }

  const Settings& settings() const { return settings_; }
  FtpPublicationSource& source() { return source_; }
  LocalHashCache* hashes() { return hashes_ ? &*hashes_ : nullptr; }
  RunPlan& plan() { return plan_; }

 private:
  // Round trips cost more than bytes on a slow link. A run with nothing to
  // fetch sends the login (USER, PASS, TYPE I, SYST), CWD to the root, the
  // manifest and its signature (PASV and RETR each, with signed releases),
  // one listing per updated folder (PASV, "LIST <folder>" from the root),
  // and nothing else: sizes come from the listing, and a folder is entered
  // (CWD) only to fetch from it.
  void Connect(SchemaStage& schema) {
    if (!settings_.updateServer || settings_.updateServer->empty())
      throw ConfigurationError(kNoUpdateServerMessage);
    // A key or CA file that cannot be used ends the run before the server is
    // asked for anything.
    if (settings_.updatePublicKey) {
      trust_ = PublicationTrust{PublicKeyFromSetting(*settings_.updatePublicKey), StoreIdentity(settings_)};
      hashes_.emplace(files_);
    }
    ConfigureUpdateClient(ftp_, settings_);
    // Hidden from every text the program shows or writes from the moment it
    // is read, in both forms: a server may quote it in its refusal.
    const std::string storedFtpPassword = schema.ReadStoredFtpPassword();
    ProgramSecrets().AddSecret(storedFtpPassword);
    ftp_.Password = DecodeStoredPassword(storedFtpPassword);
    ProgramSecrets().AddSecret(ftp_.Password);
    source_.Open();
  }

  const ObservedClient observed_;
  FtpClient& ftp_;
  FileSystem& files_;
  FtpPublicationSource source_;
  Settings settings_;
  std::optional<PublicationTrust> trust_;
  // The hashes of the local copies, when a publication needs them.
  std::optional<LocalHashCache> hashes_;
  RunPlan plan_;
};

}  // namespace

std::string ReadStoredFtpPassword(AliasQuery& catalogueQuery) {
  catalogueQuery.SetSQL("select senha_ftp from principal");
  catalogueQuery.Open();
  const std::string stored = catalogueQuery.FieldAsString("senha_ftp");
  catalogueQuery.Close();
  return stored;
}

RunOutcome RunUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                     const UpdateRunServices& services, const CancelToken& cancel) {
  PlannedRun run(plan, observer, schema, ftp, services, cancel);
  RunExecutor executor(plan, observer, schema, run.source(), services.installation, run.settings(), run.hashes(),
                       cancel);
  return executor.Execute(run.plan()).outcome;
}

// The preview shows the plan as the run would show it before it fetches,
// and ends where the run would: a folder that cannot be pictured ends it
// with its message.
RunPreview PreviewUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                         const UpdateRunServices& services, const CancelToken& cancel) {
  PlannedRun run(plan, observer, schema, ftp, services, cancel);
  RunPlan& planned = run.plan();
  if (planned.publication) observer.PublicationChecked(planned.publication->checked);
  for (const FolderPlan& folder : planned.folders) {
    if (folder.failure) std::rethrow_exception(folder.failure);
    if (!folder.unusable.empty()) throw Error(folder.unusable);
    WalkFolder(folder, observer, [](int, const PlannedEntry&) {});
  }
  run.source().Close();
  PlanScripts(planned, schema, plan);
  observer.RunFinished(kPreviewDoneSentence);
  RunPreview preview = PreviewOfPlan(planned, services.installation.files);
  observer.PreviewFound(PreviewLines(preview));
  return preview;
}

void DisconnectObserved(FtpClient& ftp, RunObserver& observer) {
  const ObservedClient observed(ftp, observer);
  if (ftp.Connected()) ftp.Disconnect();
}

}  // namespace vanta

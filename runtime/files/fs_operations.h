#pragma once
// The operations of the game file system (game_file_system.h): one object
// per script call. run() does the work and fills error (0 = success) and
// the result fields; it touches only the disk and its game files, so it
// may run on an async worker. complete() reports to the script's callback
// object on the main thread: onError(code) when error is set, else
// onSuccess with the operation's result.
//
// submitFsOperation runs an operation at once (run, complete, delete before
// it returns) or on a worker of the run's tasks (run there; complete and delete on the main
// thread in a later frame). Without workers an asynchronous operation runs
// at once.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/core/core_object.h"
#include "runtime/files/game_file_system.h"

namespace vorel {

class AsyncTaskSystem;

class GameFiles;

class FsOperation {
 public:
  // The callback (may be null in tests) is kept from the collector while
  // the operation lives; the path names a file of the game files. Main
  // thread.
  FsOperation(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path);
  virtual ~FsOperation();
  FsOperation(const FsOperation&) = delete;
  FsOperation& operator=(const FsOperation&) = delete;

  // Main thread: onError(error) or onSuccess().
  virtual void complete();
  // Any thread.
  virtual void run() = 0;

  int32_t error = kFsOk;
  // With an error: the errMsg naming its cause, when the code alone would
  // not (onError then has it as its second argument).
  std::string errorText;
  std::string path;

 protected:
  void reportError(double code);
  CoreObject* callback() const { return callback_.get(); }
  GameFiles& files() const { return *files_; }

 private:
  // The game files the path names a file of; held while a worker runs.
  std::shared_ptr<GameFiles> files_;
  ScriptRef<CoreObject> callback_;
};

void submitFsOperation(std::unique_ptr<FsOperation> operation, bool async, AsyncTaskSystem* tasks);

class FsAccess : public FsOperation {
 public:
  using FsOperation::FsOperation;
  void run() override;
};

// appendFileString / appendFileBin
class FsAppend : public FsOperation {
 public:
  FsAppend(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, ByteBuffer bytes);
  void run() override;

 private:
  ByteBuffer bytes_;
};

// writeFileString / writeFileBin. The file is replaced through a temporary
// file beside it, so a failed write keeps what was there.
class FsWrite : public FsOperation {
 public:
  FsWrite(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, ByteBuffer bytes);
  void run() override;

 private:
  ByteBuffer bytes_;
};

class FsMkdir : public FsOperation {
 public:
  FsMkdir(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive);
  void run() override;

 private:
  bool recursive_;
};

class FsRmdir : public FsOperation {
 public:
  FsRmdir(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive);
  void run() override;

 private:
  bool recursive_;
};

// onSuccess(JSON array of the names)
class FsReadDir : public FsOperation {
 public:
  using FsOperation::FsOperation;
  void run() override;
  void complete() override;
  std::string result;
};

// onSuccess(ArrayBuffer) for encoding 1, else the text up to its first NUL,
// or null for an empty file.
class FsReadFile : public FsOperation {
 public:
  FsReadFile(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, int32_t encoding);
  void run() override;
  void complete() override;
  ByteBuffer bytes;
  int32_t encoding;
};

class FsRename : public FsOperation {
 public:
  FsRename(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string oldPath, std::string newPath);
  void run() override;

 private:
  std::string newPath_;
};

// onSuccess(saved game path). An empty target saves under the cache root.
class FsSaveFile : public FsOperation {
 public:
  FsSaveFile(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string tempPath, std::string targetPath);
  void run() override;
  void complete() override;
  std::string result;

 private:
  std::string target_;
};

// onSuccess(JSON text, list flag). Recursive on a user-root folder: a JSON
// array alternating the path of every entry below it (relative, '/'
// separated) and its stat, then "/" and the folder's own stat.
class FsStat : public FsOperation {
 public:
  FsStat(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive);
  void run() override;
  void complete() override;
  std::string result;
  bool isList = false;

 private:
  bool recursive_;
};

class FsUnlink : public FsOperation {
 public:
  using FsOperation::FsOperation;
  void run() override;
};

// onSuccess(JSON array of {"filePath","size","createTime"}); onError(0)
// when the cache root cannot be read.
class FsSavedFileList : public FsOperation {
 public:
  FsSavedFileList(std::shared_ptr<GameFiles> files, CoreObject* callback);
  void run() override;
  void complete() override;
  std::string result;
  bool rootUnreadable = false;
};

class FsRemoveSavedFile : public FsOperation {
 public:
  using FsOperation::FsOperation;
  void run() override;
};

class FsCopy : public FsOperation {
 public:
  FsCopy(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string source, std::string target);
  void run() override;

 private:
  std::string target_;
};

// Every entry of the zip file is written below the target folder (entries
// with absolute names or ".." segments are never written). A missing
// target, a file that is no zip and an archive whose every entry was
// refused fail with a text that says which.
class FsUnzip : public FsOperation {
 public:
  FsUnzip(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string zipPath, std::string targetFolder);
  void run() override;

 private:
  std::string target_;
};

}  // namespace vorel

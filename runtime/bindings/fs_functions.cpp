// The object vorel_native.fs: the game file system's functions for
// scripts (runtime/bindings/fs_functions.txt, which the build makes their
// callbacks from). Each builds the operation or transfer, which reports
// through the script's callback object. A call without a callback object
// does nothing. Where the last argument is "async", true runs the
// operation on a worker and answers in a later frame; otherwise the
// answer comes before the function returns.

#include <memory>
#include <string>
#include <utility>

#include "runtime/bindings/fs_functions_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_value.h"
#include "runtime/files/fs_operations.h"
#include "runtime/files/fs_transfers.h"
#include "runtime/files/game_files.h"
#include "runtime/files/game_file_system.h"

namespace vorel {

namespace {

// The length comes from the string's size and not from a terminator, so a text with a zero
// character inside goes through whole, and none is added at the end: "abc" gives 3 bytes.
ByteBuffer textBytes(const std::string& text) {
  ByteBuffer bytes;
  bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return bytes;
}

// The bytes of an ArrayBuffer or typed array; nothing for other values.
ByteBuffer binaryBytes(const TypedArrayArg& data) {
  ByteBuffer bytes;
  // A null pointer or a length of zero never reaches assign. The buffer then stays empty and the
  // caller still submits its operation, so an append or write of a value that is not binary runs
  // with no bytes.
  if (data.data && data.byteLength > 0) bytes.assign(static_cast<const uint8_t*>(data.data), data.byteLength);
  return bytes;
}

// The context keeps ownership; callers get a borrowed pointer. They have tested the context by
// then, so null there means a context that has no network, and it is passed on as it is.
Network* networkOf(NativeContext* context) { return context ? context->network.get() : nullptr; }

// Nothing without a callback. An engine without a context's game files
// works in files of its own (no roots, no packages): every path is missing.
template <class Op, class... Args>
void submit(NativeContext* context, const ObjectRef<CoreObject>& callback, bool async, Args&&... args) {
  // Tested before the operation is built, so without a callback no write, rename or removal takes
  // place for its effect alone.
  if (!callback) return;
  // The operation is handed a share of the files and not a plain reference, because with async it
  // can still be at work after this function has returned.
  std::shared_ptr<GameFiles> files = context && context->files ? context->files : std::make_shared<GameFiles>();
  // The operation's constructor takes the files, the callback and then the function's own
  // arguments in the order given to submit. Without a context the task system is null, even when
  // async is true.
  submitFsOperation(std::make_unique<Op>(std::move(files), callback.get(), std::forward<Args>(args)...), async,
                    context ? context->asyncTasks.get() : nullptr);
}

}  // namespace

void checkFileAccess(NativeContext* context, const std::string& path, const ObjectRef<CoreObject>& callback,
                     bool async) {
  // A script passes async last, but submit takes it ahead of the arguments it forwards; here only
  // the path is forwarded.
  submit<FsAccess>(context, callback, async, path);
}

void appendFileText(NativeContext* context, const std::string& path, const std::string& text,
                    const ObjectRef<CoreObject>& callback, bool async) {
  // The text and binary forms share one operation and differ only in how the bytes are made. That
  // happens before submit looks at the callback, so it is done even for a call that is then
  // dropped.
  submit<FsAppend>(context, callback, async, path, textBytes(text));
}

void appendFileBytes(NativeContext* context, const std::string& path, const TypedArrayArg& data,
                     const ObjectRef<CoreObject>& callback, bool async) {
  // The operation receives a ByteBuffer and not the TypedArrayArg, whose pointer leads into memory
  // that belongs to the script's array.
  submit<FsAppend>(context, callback, async, path, binaryBytes(data));
}

void writeFileText(NativeContext* context, const std::string& path, const std::string& text,
                   const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsWrite>(context, callback, async, path, textBytes(text));
}

void writeFileBytes(NativeContext* context, const std::string& path, const TypedArrayArg& data,
                    const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsWrite>(context, callback, async, path, binaryBytes(data));
}

void readGameFile(NativeContext* context, const std::string& path, const ObjectRef<CoreObject>& callback,
                  int32_t encoding, bool async) {
  // The encoding is forwarded as the number the script gave; what it selects is settled in
  // FsReadFile.
  submit<FsReadFile>(context, callback, async, path, encoding);
}

void renameGameFile(NativeContext* context, const std::string& from, const std::string& to,
                    const ObjectRef<CoreObject>& callback, bool async) {
  // Both paths have the same type, so exchanging them would still compile; the source comes first
  // and the target second, as in the copy and save functions.
  submit<FsRename>(context, callback, async, from, to);
}

void saveTempFile(NativeContext* context, const std::string& from, const std::string& to,
                  const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsSaveFile>(context, callback, async, from, to);
}

void statGameFile(NativeContext* context, const std::string& path, bool recursive,
                  const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsStat>(context, callback, async, path, recursive);
}

void unlinkGameFile(NativeContext* context, const std::string& path, const ObjectRef<CoreObject>& callback,
                    bool async) {
  submit<FsUnlink>(context, callback, async, path);
}

void makeGameDirectory(NativeContext* context, const std::string& path, bool recursive,
                       const ObjectRef<CoreObject>& callback, bool async) {
  // The flags async and recursive are both bool. The first picks a worker or an immediate run, the
  // second belongs to the operation, and a swap would compile without a word.
  submit<FsMkdir>(context, callback, async, path, recursive);
}

void removeGameDirectory(NativeContext* context, const std::string& path, bool recursive,
                         const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsRmdir>(context, callback, async, path, recursive);
}

void readGameDirectory(NativeContext* context, const std::string& path, const ObjectRef<CoreObject>& callback,
                       bool async) {
  submit<FsReadDir>(context, callback, async, path);
}

void listSavedFiles(NativeContext* context, const ObjectRef<CoreObject>& callback) {
  // There is no async argument to pass on: true is fixed, here and for removing a saved file and
  // unzipping, so these three ask for the context's workers on every call.
  submit<FsSavedFileList>(context, callback, true);
}

void removeSavedGameFile(NativeContext* context, const std::string& path, const ObjectRef<CoreObject>& callback) {
  submit<FsRemoveSavedFile>(context, callback, true, path);
}

void unzipGameFile(NativeContext* context, const std::string& zipPath, const std::string& targetPath,
                   const ObjectRef<CoreObject>& callback) {
  submit<FsUnzip>(context, callback, true, zipPath, targetPath);
}

void copyGameFile(NativeContext* context, const std::string& from, const std::string& to,
                  const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsCopy>(context, callback, async, from, to);
}

JSValueRef downloadFileFromScript(JSContextRef ctx, NativeContext* context, const std::string& url,
                                  const std::string& path, const std::string& headersJson,
                                  const ObjectRef<CoreObject>& callback) {
  // Unlike submit, a transfer gets no empty files to work in. Without the context's game files
  // nothing starts, the callback hears nothing, and the script sees undefined in place of the
  // number it otherwise receives.
  if (!callback || !context || !context->files) return JSValueMakeUndefined(ctx);
  return makeJSNumber(
      fsDownloadFile(*context->files, networkOf(context), url, path, headersJson, callback.get(), false));
}

void downloadSubpackFromScript(NativeContext* context, const std::string& url,
                               const ObjectRef<CoreObject>& callback) {
  // The conditions are those of the file download, but nothing is returned, so the script has only
  // the callback to learn from.
  if (callback && context && context->files)
    fsDownloadSubpack(*context->files, networkOf(context), url, callback.get());
}

JSValueRef uploadFileFromScript(JSContextRef ctx, NativeContext* context, const std::string& url,
                                const std::string& path, const std::string& name, const std::string& headersJson,
                                const std::string& formData, const ObjectRef<CoreObject>& callback) {
  // The same conditions as for a download. Headers and form data travel on as the texts the script
  // gave; they are not parsed here.
  if (!callback || !context || !context->files) return JSValueMakeUndefined(ctx);
  return makeJSNumber(
      fsUploadFile(*context->files, networkOf(context), url, path, name, headersJson, formData, callback.get()));
}

void loadFileWithSource(NativeContext* context, const std::string& src, const ObjectRef<CoreObject>& callback,
                        bool extract) {
  // The script's order, callback before extract, is also the order of the call, after the source.
  // The flag is handed on without being looked at here.
  if (callback && context && context->files)
    fsLoadFileWithSrc(*context->files, networkOf(context), src, callback.get(), extract);
}

std::string diskPathOf(NativeContext* context, const std::string& gamePath) {
  // Answers at once and takes no callback. Without the context's game files the result is an empty
  // string.
  return context && context->files ? getDiskPath(*context->files, gamePath) : std::string();
}

}  // namespace vorel

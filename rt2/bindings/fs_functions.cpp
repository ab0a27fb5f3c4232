// The object vorel_native.fs: the game file system's functions for
// scripts (rt2/bindings/fs_functions.txt, which the build makes their
// callbacks from). Each builds the operation or transfer, which reports
// through the script's callback object. A call without a callback object
// does nothing. Where the last argument is "async", true runs the
// operation on a worker and answers in a later frame; otherwise the
// answer comes before the function returns.

#include <memory>
#include <string>
#include <utility>

#include "rt2/bindings/fs_functions_table.h"
#include "rt2/core/core_object.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_value.h"
#include "rt2/io/fs_operations.h"
#include "rt2/io/fs_transfers.h"
#include "rt2/io/game_file_system.h"

namespace vorel {

namespace {

// The length is taken from size(), so a NUL inside the text does not cut it short and no
// terminator is added to the bytes.
ByteBuffer textBytes(const std::string& text) {
  ByteBuffer bytes;
  bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return bytes;
}

// The bytes of an ArrayBuffer or typed array; nothing for other values.
ByteBuffer binaryBytes(const TypedArrayArg& data) {
  ByteBuffer bytes;
  // Null data or a zero length leaves the buffer empty. The write or append that asked for it is
  // still submitted, with no bytes.
  if (data.data && data.byteLength > 0) bytes.assign(static_cast<const uint8_t*>(data.data), data.byteLength);
  return bytes;
}

// Null without a context, and also when the context holds no network. The transfers below pass the
// result on as it is.
Network* networkOf(NativeContext* context) { return context ? context->network.get() : nullptr; }

// Builds an Op from the raw callback pointer followed by args in the order given, so each Op's
// constructor must take the callback first. The arguments are forwarded, which lets a temporary
// ByteBuffer move into the operation instead of being copied. They are evaluated before the
// callback is tested, so textBytes and binaryBytes run even for a call that submits nothing.
template <class Op, class... Args>
void submit(const ObjectRef<CoreObject>& callback, bool async, Args&&... args) {
  // Ownership of the operation goes to submitFsOperation whichever way async is set. The callback
  // travels as a raw pointer, while the ObjectRef here belongs to the caller.
  if (callback) submitFsOperation(std::make_unique<Op>(callback.get(), std::forward<Args>(args)...), async);
}

}  // namespace

void checkFileAccess(const std::string& path, const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsAccess>(callback, async, path);
}

// Shares FsAppend with appendFileBytes; by the time the operation exists, text and binary data are
// both plain bytes.
void appendFileText(const std::string& path, const std::string& text, const ObjectRef<CoreObject>& callback,
                    bool async) {
  submit<FsAppend>(callback, async, path, textBytes(text));
}

// An argument that is not binary data is not refused here: it becomes an append of zero bytes and
// still reports through the callback.
void appendFileBytes(const std::string& path, const TypedArrayArg& data, const ObjectRef<CoreObject>& callback,
                     bool async) {
  submit<FsAppend>(callback, async, path, binaryBytes(data));
}

// Shares FsWrite with writeFileBytes; only the conversion to bytes differs.
void writeFileText(const std::string& path, const std::string& text, const ObjectRef<CoreObject>& callback,
                   bool async) {
  submit<FsWrite>(callback, async, path, textBytes(text));
}

void writeFileBytes(const std::string& path, const TypedArrayArg& data, const ObjectRef<CoreObject>& callback,
                    bool async) {
  submit<FsWrite>(callback, async, path, binaryBytes(data));
}

// The encoding comes after the callback in the script's order but after the path in the
// operation's. It is handed on as the script gave it, without a range check.
void readGameFile(const std::string& path, const ObjectRef<CoreObject>& callback, int32_t encoding, bool async) {
  submit<FsReadFile>(callback, async, path, encoding);
}

// Both paths are strings, so the compiler cannot catch a swap: the source stays first all the way
// into FsRename.
void renameGameFile(const std::string& from, const std::string& to, const ObjectRef<CoreObject>& callback,
                    bool async) {
  submit<FsRename>(callback, async, from, to);
}

void saveTempFile(const std::string& from, const std::string& to, const ObjectRef<CoreObject>& callback,
                  bool async) {
  submit<FsSaveFile>(callback, async, from, to);
}

// The recursive flag stands before the callback, and async is the last argument. Both are bools,
// so keep them apart when changing the call.
void statGameFile(const std::string& path, bool recursive, const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsStat>(callback, async, path, recursive);
}

void unlinkGameFile(const std::string& path, const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsUnlink>(callback, async, path);
}

void makeGameDirectory(const std::string& path, bool recursive, const ObjectRef<CoreObject>& callback,
                       bool async) {
  submit<FsMkdir>(callback, async, path, recursive);
}

void removeGameDirectory(const std::string& path, bool recursive, const ObjectRef<CoreObject>& callback,
                         bool async) {
  submit<FsRmdir>(callback, async, path, recursive);
}

void readGameDirectory(const std::string& path, const ObjectRef<CoreObject>& callback, bool async) {
  submit<FsReadDir>(callback, async, path);
}

// Async is fixed to true, so the answer comes in a later frame, and the operation needs nothing
// but the callback.
void listSavedFiles(const ObjectRef<CoreObject>& callback) { submit<FsSavedFileList>(callback, true); }

void removeSavedGameFile(const std::string& path, const ObjectRef<CoreObject>& callback) {
  submit<FsRemoveSavedFile>(callback, true, path);
}

// Takes no async argument from the script: unpacking is submitted as async each time, as are the
// two saved-file functions above.
void unzipGameFile(const std::string& zipPath, const std::string& targetPath,
                   const ObjectRef<CoreObject>& callback) {
  submit<FsUnzip>(callback, true, zipPath, targetPath);
}

void copyGameFile(const std::string& from, const std::string& to, const ObjectRef<CoreObject>& callback,
                  bool async) {
  submit<FsCopy>(callback, async, from, to);
}

// Gives the script the number that fsDownloadFile returns, while the outcome goes through the
// callback.
JSValueRef downloadFileFromScript(JSContextRef ctx, NativeContext* context, const std::string& url,
                                  const std::string& path, const std::string& headersJson,
                                  const ObjectRef<CoreObject>& callback) {
  // Tested before the transfer is started, so a call without a callback starts nothing and gets
  // undefined rather than a number.
  if (!callback) return JSValueMakeUndefined(ctx);
  return makeJSNumber(fsDownloadFile(networkOf(context), url, path, headersJson, callback.get(), false));
}

// Unlike downloadFileFromScript, this gives the script no number; the callback is its only answer.
void downloadSubpackFromScript(NativeContext* context, const std::string& url,
                               const ObjectRef<CoreObject>& callback) {
  if (callback) fsDownloadSubpack(networkOf(context), url, callback.get());
}

// Follows downloadFileFromScript: undefined without a callback, otherwise the number of the
// started upload call. Four of the arguments are neighbouring strings, so their order must match
// fsUploadFile.
JSValueRef uploadFileFromScript(JSContextRef ctx, NativeContext* context, const std::string& url,
                                const std::string& path, const std::string& name, const std::string& headersJson,
                                const std::string& formData, const ObjectRef<CoreObject>& callback) {
  if (!callback) return JSValueMakeUndefined(ctx);
  return makeJSNumber(fsUploadFile(networkOf(context), url, path, name, headersJson, formData, callback.get()));
}

void loadFileWithSource(NativeContext* context, const std::string& src, const ObjectRef<CoreObject>& callback,
                        bool extract) {
  if (callback) fsLoadFileWithSrc(networkOf(context), src, callback.get(), extract);
}

}  // namespace vorel

// The object vorel_native.fs: the game file system's functions for
// scripts. Each converts its arguments, builds the operation or transfer
// and reports through the script's callback object. A call without a
// callback object does nothing. Where the last argument is "async", true
// runs the operation on a worker and answers in a later frame; otherwise
// the answer comes before the function returns.

#include <memory>
#include <string>
#include <utility>

#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/fs_operations.h"
#include "rt2/io/fs_transfers.h"
#include "rt2/io/game_file_system.h"

namespace vorel {

namespace {

// The callback argument as a native object whose reference the caller
// owns, or an empty reference when the argument is no object.
ObjectRef<CoreObject> callbackArg(const ScriptArgs& args, size_t index) {
  if (!args.isObject(index)) return ObjectRef<CoreObject>();
  return ObjectRef<CoreObject>::adopt(args.toCoreObject(index));
}

ByteBuffer textBytes(const std::string& text) {
  ByteBuffer bytes;
  bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return bytes;
}

// The bytes of an ArrayBuffer or typed array; nothing for other values.
ByteBuffer binaryBytes(JSContextRef ctx, JSValueRef value) {
  ByteBuffer bytes;
  if (!value) return bytes;
  TypedArrayArg data(ctx, value);
  if (data.data && data.byteLength > 0) bytes.assign(static_cast<const uint8_t*>(data.data), data.byteLength);
  return bytes;
}

Network* networkOf(JSContextRef ctx) {
  NativeContext* context = nativeContextOf(ctx);
  return context ? context->network.get() : nullptr;
}

template <class Op, class... Args>
JSValueRef submit(JSContextRef ctx, const ObjectRef<CoreObject>& callback, bool async, Args&&... args) {
  if (callback) submitFsOperation(std::make_unique<Op>(callback.get(), std::forward<Args>(args)...), async);
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(fsAccess) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsAccess>(ctx, callbackArg(args, 1), args.toBool(2), args.toString(0));
}

VOREL_NATIVE_FUNCTION(fsAppendFileString) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 2);
  if (!callback) return JSValueMakeUndefined(ctx);
  return submit<FsAppend>(ctx, callback, args.toBool(3), args.toString(0), textBytes(args.toString(1)));
}

VOREL_NATIVE_FUNCTION(fsAppendFileBin) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 2);
  if (!callback) return JSValueMakeUndefined(ctx);
  return submit<FsAppend>(ctx, callback, args.toBool(3), args.toString(0), binaryBytes(ctx, args[1]));
}

VOREL_NATIVE_FUNCTION(fsWriteFileString) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 2);
  if (!callback) return JSValueMakeUndefined(ctx);
  return submit<FsWrite>(ctx, callback, args.toBool(3), args.toString(0), textBytes(args.toString(1)));
}

VOREL_NATIVE_FUNCTION(fsWriteFileBin) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 2);
  if (!callback) return JSValueMakeUndefined(ctx);
  return submit<FsWrite>(ctx, callback, args.toBool(3), args.toString(0), binaryBytes(ctx, args[1]));
}

VOREL_NATIVE_FUNCTION(fsReadFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsReadFile>(ctx, callbackArg(args, 1), args.toBool(3), args.toString(0), args.toInt(2));
}

VOREL_NATIVE_FUNCTION(fsRenameFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsRename>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toString(1));
}

VOREL_NATIVE_FUNCTION(fsSaveFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsSaveFile>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toString(1));
}

VOREL_NATIVE_FUNCTION(fsStatFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsStat>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toBool(1));
}

VOREL_NATIVE_FUNCTION(fsUnlink) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsUnlink>(ctx, callbackArg(args, 1), args.toBool(2), args.toString(0));
}

VOREL_NATIVE_FUNCTION(fsMkdir) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsMkdir>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toBool(1));
}

VOREL_NATIVE_FUNCTION(fsRmdir) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsRmdir>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toBool(1));
}

VOREL_NATIVE_FUNCTION(fsReadDir) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsReadDir>(ctx, callbackArg(args, 1), args.toBool(2), args.toString(0));
}

VOREL_NATIVE_FUNCTION(fsGetSavedFileList) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsSavedFileList>(ctx, callbackArg(args, 0), true);
}

VOREL_NATIVE_FUNCTION(fsRemoveSavedFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsRemoveSavedFile>(ctx, callbackArg(args, 1), true, args.toString(0));
}

VOREL_NATIVE_FUNCTION(fsUnzipFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsUnzip>(ctx, callbackArg(args, 2), true, args.toString(0), args.toString(1));
}

VOREL_NATIVE_FUNCTION(fsCopyFile) {
  ScriptArgs args(ctx, argc, argv);
  return submit<FsCopy>(ctx, callbackArg(args, 2), args.toBool(3), args.toString(0), args.toString(1));
}

VOREL_NATIVE_FUNCTION(fsDownloadFileFunction) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 3);
  if (!callback) return JSValueMakeUndefined(ctx);
  const int32_t id = fsDownloadFile(networkOf(ctx), args.toString(0), args.toString(1),
                                    args.isNullOrUndefined(2) ? std::string() : args.toString(2), callback.get(),
                                    false);
  return makeJSNumber(id);
}

VOREL_NATIVE_FUNCTION(fsDownloadSubpackFunction) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 1);
  if (callback) fsDownloadSubpack(networkOf(ctx), args.toString(0), callback.get());
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(fsUploadFileFunction) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 5);
  if (!callback) return JSValueMakeUndefined(ctx);
  const int32_t id = fsUploadFile(networkOf(ctx), args.toString(0), args.toString(1), args.toString(2),
                                  args.isNullOrUndefined(3) ? std::string() : args.toString(3),
                                  args.isNullOrUndefined(4) ? std::string() : args.toString(4), callback.get());
  return makeJSNumber(id);
}

VOREL_NATIVE_FUNCTION(fsLoadFileWithSrcFunction) {
  ScriptArgs args(ctx, argc, argv);
  auto callback = callbackArg(args, 1);
  if (callback) fsLoadFileWithSrc(networkOf(ctx), args.toString(0), callback.get(), args.toBool(2));
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(fsToDiskPath) {
  ScriptArgs args(ctx, argc, argv);
  return stdStringToJSValue(ctx, getDiskPath(args.toString(0)));
}

const ContextValue::FunctionSpec kFsFunctions[] = {
    {"access", fsAccess},
    {"appendFileString", fsAppendFileString},
    {"appendFileBin", fsAppendFileBin},
    {"writeFileString", fsWriteFileString},
    {"writeFileBin", fsWriteFileBin},
    {"readFile", fsReadFile},
    {"renameFile", fsRenameFile},
    {"saveFile", fsSaveFile},
    {"statFile", fsStatFile},
    {"unlink", fsUnlink},
    {"mkdir", fsMkdir},
    {"rmdir", fsRmdir},
    {"readDir", fsReadDir},
    {"getSavedFileList", fsGetSavedFileList},
    {"removeSavedFile", fsRemoveSavedFile},
    {"unzipFile", fsUnzipFile},
    {"copyFile", fsCopyFile},
    {"downloadFile", fsDownloadFileFunction},
    {"downloadSubpack", fsDownloadSubpackFunction},
    {"uploadFile", fsUploadFileFunction},
    {"loadFileWithSrc", fsLoadFileWithSrcFunction},
    {"toDiskPath", fsToDiskPath},
};

}  // namespace

void installFsObject(const ScriptInstallSite& site) {
  const ContextValue native(site.ctx, site.vorelNative);
  const ContextValue fs = native.newObject();
  fs.defineFunctions(kFsFunctions, sizeof kFsFunctions / sizeof kFsFunctions[0]);
  native.setProperty("fs", fs.value());
}

}  // namespace vorel

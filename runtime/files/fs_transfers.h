#pragma once
// The transfers of the game file system: downloads into its roots, game
// sub-packages, uploads of its files, and the loader that answers a source
// from a package, from disk, or by downloading it. Each reports to the
// script's callback object (onSuccess, onError and, for transfers,
// onHeader, onProgress, onAbort) through the network system's listener
// events, which arrive on the main thread in a later frame; the answers a
// starter can give at once are given before it returns.
//
// Every starter works in the game files it is given (whose roots name
// the files); a null callback makes it do nothing (-1). Main thread only.

#include <cstdint>
#include <string>

#include "runtime/core/core_object.h"
#include "runtime/net/network.h"

namespace vorel {

class GameFiles;

// The text of the error a download into a foreign root reports.
std::string downloadPermissionError(const std::string& filePath);
// The text of the error a download past the file system's quota reports.
std::string downloadQuotaError(const std::string& filePath);
extern const char kFsNoSuchFileText[];  // "no such file or directory"

// GET of the URL into the user-root file filePath, or, when filePath is
// empty, into a new tmp-root file named with the extension of the URL's
// path. onSuccess(diskPath, gamePath). A simple download (the loader's)
// reports a status other than 200 and an abort through onError and hears no
// header or progress events. The task id, or -1 when the download could not
// start (reported through onError at once).
int32_t fsDownloadFile(GameFiles& files, Network* network, const std::string& url, const std::string& filePath,
                       const std::string& headersJson, CoreObject* callback, bool simple);

// A game sub-package: the name after the URL's last '/'. A package or
// bundle file of that name, or a file of that name already under the
// sub-package root, answers at once; otherwise it is downloaded there and
// onSuccess(path) follows a status-200 answer.
void fsDownloadSubpack(GameFiles& files, Network* network, const std::string& url, CoreObject* callback);

// Sends the game file (a package file through its extracted copy) to the
// URL; onSuccess with the answer's bytes (an ArrayBuffer when binary, else
// text), onHeader(headers JSON). The task id, or -1.
int32_t fsUploadFile(GameFiles& files, Network* network, const std::string& url, const std::string& filePath,
                     const std::string& name, const std::string& headersJson, const std::string& formData,
                     CoreObject* callback);

// A package file: onSuccess(src), or with extract onSuccess(disk path of its
// extracted copy). A file of a writable root: onSuccess(disk path).
// Anything else is downloaded as a simple download.
void fsLoadFileWithSrc(GameFiles& files, Network* network, const std::string& src, CoreObject* callback, bool extract);

}  // namespace vorel

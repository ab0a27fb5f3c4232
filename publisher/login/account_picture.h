#pragma once
// The picture of a newly registered account (its name and password on the
// login window), kept for the player. It holds a password, so it is taken
// only when the player agrees, and written only into the player's own
// pictures folder as a new file that no other user may read (0600).
//
// Taking the picture needs a presenter with windows: the program that has
// one installs its capture in its PublisherParts (captureScreen); without
// one there is no picture. Main thread.

#include <string>

#include "platform/ui/gl_view.h"

namespace vorel::publisher::AccountPicture {

// The player's pictures folder: XDG_PICTURES_DIR of the user's
// user-dirs.dirs when it names an absolute folder, else ~/Pictures.
std::string picturesDir();

// Writes the image as a PNG file of its own in the pictures folder (made,
// private, when missing); the file's path, or "" with the reason.
std::string savePicture(const RgbaImage& image, const std::string& baseName, std::string* error);

}  // namespace vorel::publisher::AccountPicture

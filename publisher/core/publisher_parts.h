#pragma once
// What the publisher SDK's screens and calls share: the two senders every
// API request leaves through and the store of session values.
//
// The application makes one where it assembles the SDK, before (and so gone
// after) everything it hands it to; it goes down as one reference. When it
// goes, the senders cancel what they still have out, so no request's
// callback reaches the store after it. Tests make their own.

#include "publisher/core/api_senders.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

struct PublisherParts {
  ApiSenders senders;
  SessionStore session;
};

}  // namespace vorel::publisher

#pragma once

// What the app and the native plug-ins say to each other over the engine's channels: the channel
// names, in the order the host registers the plug-ins, and the methods and arguments of the two
// channels the app calls. Both sides take them from here.
namespace protocol {

namespace channels {

inline constexpr char deepLinks[] = "vantry/deep_links";
inline constexpr char fileSelector[] = "vantry/file_selector";
inline constexpr char firebaseAuth[] = "vantry/firebase_auth";
inline constexpr char firebaseCore[] = "vantry/firebase_core";
inline constexpr char webview[] = "vantry/webview";
inline constexpr char secureStorage[] = "vantry/secure_storage";
inline constexpr char geolocation[] = "vantry/geolocation";
inline constexpr char permissions[] = "vantry/permissions";
inline constexpr char share[] = "vantry/share";
inline constexpr char urlLauncher[] = "vantry/url_launcher";

inline constexpr const char *all[] = {deepLinks, fileSelector, firebaseAuth, firebaseCore, webview,
                                      secureStorage, geolocation, permissions, share, urlLauncher};

} // namespace channels

// "write" {key, value}; "read" {key} -> the text, or nothing; "delete" {key};
// "containsKey" {key} -> whether a text is stored under the key.
namespace secureStorage {
inline constexpr char write[] = "write";
inline constexpr char read[] = "read";
inline constexpr char containsKey[] = "containsKey";
inline constexpr char remove[] = "delete";
inline constexpr char key[] = "key";
inline constexpr char value[] = "value";
} // namespace secureStorage

// "launch" {url} -> whether the address was opened.
namespace urlLauncher {
inline constexpr char launch[] = "launch";
inline constexpr char url[] = "url";
} // namespace urlLauncher

} // namespace protocol

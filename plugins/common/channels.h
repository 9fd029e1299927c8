#pragma once

// The channels the ten plug-ins answer, in registration order.
namespace plugins::channels {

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

} // namespace plugins::channels

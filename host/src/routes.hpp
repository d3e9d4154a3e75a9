#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "connection_state.hpp"
#include "embedded_files.hpp"
#include "error.hpp"
#include "http/message.hpp"

namespace tabrix {

// index.html of the embedded client, or the message telling the developer
// to prepare the client before building.
Result<std::string_view> embeddedIndexHtml(std::span<const embedded::File> files);

// GET of a path naming one of `files` ("/" names index.html); all else goes to `next`.
http::Handler embeddedFilesHandler(std::span<const embedded::File> files, http::Handler next);

// GET of /pos, /captain, /kitchen, /order/… or /track/….
bool isSurfaceRoute(const http::Request& request);

// The last step of the chain: the save route when given, the surface routes
// answered with index.html, and everything else to the connection's proxy.
http::Handler fallbackHandler(std::string_view indexHtml, std::shared_ptr<ConnectionState> state,
                              http::Handler saveRoute = {});

// The whole chain a transport serves: setup, runtime module, embedded files, fallback.
http::Handler hostHandler(std::span<const embedded::File> files,
                          std::shared_ptr<ConnectionState> state, http::Handler fallback);

}  // namespace tabrix

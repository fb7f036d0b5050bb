/*
 * Turns HTTP requests into calls for the call entry, and the entry's answers back into HTTP
 * responses. A request is sorted by method, then the web view is checked, then headers and body
 * are parsed, and the result goes to the entry with a responder that wraps the HTTP one. A parse
 * failure becomes a 500 response carrying the error text. Nothing is kept between requests, so the
 * functions share no state.
 */
#include "bridge/endpoint.hpp"

#include "access/url.hpp"
#include "bridge/page_json.hpp"
#include "bridge/protocol_text.hpp"
#include "support/names.hpp"
#include "support/text.hpp"

namespace ordavin::bridge {

namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kOctetStream = "application/octet-stream";

// RFC 9110 token characters.
bool is_tchar(char c) {
  // Plain ASCII ranges, so the locale plays no part and a byte of 0x80 or above is not a token
  // character.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::size_t token_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_tchar(s[i])) ++i;
  // Equals the starting index when no token character stands there; callers compare the two to
  // detect an empty token.
  return i;
}

std::size_t skip_ws(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// The essence ("type/subtype", lower case) of a media type, or nothing when the value is not
// one: type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] ).
std::optional<std::string> media_type_essence(std::string_view value) {
  std::size_t i = skip_ws(value, 0);
  const std::size_t type_begin = i;
  i = token_end(value, i);
  // In "Application/JSON; charset=utf-8" the slash is at 11, the subtype runs from 12 up to 16,
  // and the essence becomes "application/json". A value such as "/json" fails here because its
  // type is empty.
  if (i == type_begin || i >= value.size() || value[i] != '/') return std::nullopt;
  const std::size_t sub_begin = ++i;
  i = token_end(value, i);
  if (i == sub_begin) return std::nullopt;
  std::string essence = ascii_lowercase(value.substr(type_begin, i - type_begin));
  i = skip_ws(value, i);
  while (i < value.size()) {
    // Each round must start on a semicolon, so "a/b c" is rejected.
    if (value[i] != ';') return std::nullopt;
    i = skip_ws(value, i + 1);
    if (i >= value.size()) break;
    // Empty parameters are accepted: "a/b;" leaves through the break above, and in "a/b;;c=d" the
    // second semicolon starts the next round.
    if (value[i] == ';') continue;
    const std::size_t name_begin = i;
    i = token_end(value, i);
    if (i == name_begin || i >= value.size() || value[i] != '=') return std::nullopt;
    ++i;
    if (i < value.size() && value[i] == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. When the backslash is the last character, i passes the end and the check after
        // the loop rejects the value.
        if (value[i] == '\\') ++i;
        ++i;
      }
      if (i >= value.size()) return std::nullopt;
      ++i;
    } else {
      const std::size_t v_begin = i;
      i = token_end(value, i);
      if (i == v_begin) return std::nullopt;
    }
    i = skip_ws(value, i);
  }
  return essence;
}

// The URL's path without its leading "/", still percent-encoded.
std::string url_path(std::string_view url) {
  const auto parsed = access::parse_url(url);
  return parsed ? parsed->path.substr(1) : std::string();
}

// A required header of visible text, read as a decimal u32.
Result<std::uint32_t> id_header(const host::HttpRequest& request, std::string_view name) {
  // Absent, not text and not a number each get their own message, so the page can tell which
  // header failed and how.
  const std::string* value = request.header(name);
  if (value == nullptr) return Error{"missing " + std::string(name) + " header"};
  if (!is_header_text(*value)) return Error{std::string(name) + " header value must be a string"};
  auto id = parse_u32(*value);
  if (!id) return Error{std::string(name) + " header value must be a numeric string"};
  return *id;
}

// The Expose-Headers entry matters as much as the origin one: without it a cross-origin script
// cannot read the header that tells an ok answer from an error.
void add_cors(host::Headers& headers) {
  headers.emplace_back("Access-Control-Allow-Origin", "*");
  headers.emplace_back("Access-Control-Expose-Headers", std::string(names::kResponseHeader));
}

}  // namespace

// The order of the checks decides which error the page sees when several things are wrong: content
// type syntax, invoke key, origin, the two callback ids, then the body. The key is only copied
// here; CallEntry::invoke compares it.
Result<InvokeRequest> parse_endpoint_request(host::HttpRequest request) {
  InvokeRequest call;
  // Decoding can produce arbitrary bytes, so the name is made valid UTF-8 afterwards. It happens
  // after the path is cut out of the URL, so "a%2Fb" names the command "a/b".
  call.command = utf8_lossy(percent_decode(url_path(request.url)));

  // A request whose Content-Type is absent or not header text is treated as raw bytes.
  std::string essence(kOctetStream);
  if (const std::string* ct = request.header("Content-Type"); ct != nullptr && is_header_text(*ct)) {
    auto parsed = media_type_essence(*ct);
    if (!parsed) return Error{"unknown content type"};
    essence = std::move(*parsed);
  }

  const std::string* key = request.header(names::kInvokeKeyHeader);
  if (key == nullptr) return Error{"missing " + std::string(names::kInvokeKeyHeader) + " header"};
  if (!is_header_text(*key)) return Error{std::string(names::kInvokeKeyHeader) + " header value must be a string"};
  call.invoke_key = *key;

  const std::string* origin = request.header("Origin");
  if (origin == nullptr) return Error{"missing Origin header"};
  if (!is_header_text(*origin)) return Error{"Origin header value must be a string"};
  if (!access::parse_url(*origin)) return Error{"Origin header is not a valid URL"};
  call.origin_url = *origin;

  auto callback = id_header(request, names::kCallbackHeader);
  if (!callback) return callback.error();
  call.callback = *callback;
  auto error = id_header(request, names::kErrorHeader);
  if (!error) return error.error();
  call.error = *error;

  if (essence == kOctetStream) {
    call.body = std::move(request.body);
  } else if (essence == kJson) {
    // Empty text is not valid JSON, so an empty body stands for a call without arguments.
    if (request.body.empty()) {
      call.body = nlohmann::json::object();
    } else {
      auto body = parse_page_json(
          std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
      if (!body) return body.error();
      call.body = std::move(*body);
    }
  } else {
    return Error{"content type " + essence + " is not implemented"};
  }
  // The headers are moved last because the key and origin pointers and the id lookups above read
  // from them.
  call.headers = std::move(request.headers);
  call.document = request.document;
  return call;
}

// Errors also leave with status 200 and a JSON body; the response header alone marks them as
// errors.
host::HttpResponse endpoint_response(InvokeResponse response) {
  host::HttpResponse out;
  out.status = 200;
  switch (response.kind) {
    case InvokeResponse::Kind::Json:
      out.headers.emplace_back("Content-Type", std::string(kJson));
      out.headers.emplace_back(std::string(names::kResponseHeader), "ok");
      out.body = std::move(response.json);
      break;
    case InvokeResponse::Kind::Raw:
      out.headers.emplace_back("Content-Type", std::string(kOctetStream));
      out.headers.emplace_back(std::string(names::kResponseHeader), "ok");
      out.body = std::move(response.bytes);
      break;
    case InvokeResponse::Kind::Error:
      out.headers.emplace_back("Content-Type", std::string(kJson));
      out.headers.emplace_back(std::string(names::kResponseHeader), "error");
      out.body = std::move(response.json);
      break;
  }
  add_cors(out.headers);
  return out;
}

// For requests that never reach the call entry: the text is plain, and the ok/error response
// header is absent.
host::HttpResponse endpoint_failure(int status, std::string_view text) {
  host::HttpResponse out;
  out.status = status;
  out.headers.emplace_back("Content-Type", "text/plain");
  add_cors(out.headers);
  out.body = std::string(text);
  return out;
}

// Answers the CORS preflight, which browsers send before a cross-origin POST with custom headers.
// POST itself needs no Allow-Methods entry.
host::HttpResponse endpoint_options_response() {
  host::HttpResponse out;
  out.status = 200;
  out.headers.emplace_back("Access-Control-Allow-Headers", "*");
  add_cors(out.headers);
  return out;
}

void handle_endpoint_request(const std::shared_ptr<host::Webview>& webview, host::HttpRequest request,
                             host::Responder respond, const CallEntry& entry) {
  if (request.method == "OPTIONS") {
    respond(endpoint_options_response());
    return;
  }
  if (request.method != "POST") {
    respond(endpoint_failure(405, "only POST and OPTIONS are allowed"));
    return;
  }
  // CallEntry::invoke dereferences the web view, so a null one has to stop here.
  if (!webview) {
    respond(endpoint_failure(500, "failed to acquire webview reference"));
    return;
  }
  auto call = parse_endpoint_request(std::move(request));
  if (!call) {
    respond(endpoint_failure(500, call.message()));
    return;
  }
  // If the entry drops the call, this lambda is destroyed and respond goes unanswered with it.
  entry.invoke(webview, std::move(*call),
               [respond = std::move(respond)](InvokeResponse response) { respond(endpoint_response(std::move(response))); });
}

}  // namespace ordavin::bridge

/*
 * Serves editor requests about assembled programs over a pair of streams. A detached thread runs
 * readInput, which parses and queues messages, while run takes them off the queue one at a time
 * and does everything else, including assembly. The two threads share the queue, the cancelled ids
 * and the end-of-input flag under mutex_, plus the edit counter, which a running assembly polls
 * without the lock. Edits just update the buffers and mark programs dirty. Assembly waits for a
 * pause in the messages or for a request that needs an answer, and is given up when a newer edit
 * is read.
 */
#include "lsp/server.h"

#include "core/run_state.h"
#include "lsp/text.h"

#include <thread>

namespace zelk::lsp {

using nlohmann::json;

namespace {

// A request for a method the server does not know.
struct UnknownMethod {};

// The methods whose notifications change the text that a program is assembled from.
bool isEdit(const std::string& method) {
  // Closing and saving count as well, because both end in markDirty just as typing does.
  return method == "textDocument/didOpen" || method == "textDocument/didChange" ||
         method == "textDocument/didClose" || method == "textDocument/didSave";
}

// The serialized form keeps the number 1 and the string "1" apart, since the string's key includes
// its quotes.
std::string idKey(const json& id) { return id.dump(); }

// The byte offset in text of a protocol position, clamped to the text.
std::size_t offsetOf(const std::string& text, const json& position) {
  auto line = position.at("line").get<std::uint32_t>();
  auto character = position.at("character").get<std::uint32_t>();
  // The index is built anew on each call because the text changes between the edits of one
  // notification.
  LineIndex lines(text);
  if (line >= lines.lineCount())
    return text.size();
  std::string_view lineText = lines.line(text, line);
  return lines.lineStart(line) + byteColumn(lineText, character);
}

// A missing or mistyped member makes the JSON library throw; handleMessage turns that into
// invalidParams for a request and drops a notification.
Position positionOf(const json& params) {
  const json& position = params.at("position");
  return {position.at("line").get<std::uint32_t>(), position.at("character").get<std::uint32_t>()};
}

std::string pathOf(const json& params) {
  std::string path = uriToPath(params.at("textDocument").at("uri").get<std::string>());
  // Thrown as a JSON exception so that a request with such a URI is answered with invalidParams
  // and not with an internal error.
  if (path.empty())
    throw json::other_error::create(501, "the document is no file: URI", nullptr);
  return absolutePath("/", path);
}

// The line indexes of the files an analysis read, each made once.
using LineIndexes = std::map<std::string, LineIndex>;

json rangeOfPlace(const Analysis& analysis, LineIndexes& indexes, const Place& place) {
  const std::string* text = analysis.textOf(place.file);
  std::string_view line;
  if (text != nullptr && place.line > 0) {
    // The index is built just for the first place in a file; later places in it reuse the entry.
    auto [index, added] = indexes.try_emplace(place.file, *text);
    line = index->second.line(*text, place.line - 1);
  }
  std::uint32_t line0 = place.line == 0 ? 0 : place.line - 1;
  // A whole line ends where the next begins, however long it is.
  if (place.column == 0)
    return {{"start", {{"line", line0}, {"character", 0}}},
            {"end", {{"line", line0 + 1}, {"character", 0}}}};
  std::uint32_t begin = unitColumn(line, place.column - 1);
  // A length of 0 is widened to 1, so the place still covers something to mark.
  std::uint32_t end = unitColumn(line, place.column - 1 + std::max<std::uint32_t>(place.length, 1));
  return {{"start", {{"line", line0}, {"character", begin}}},
          {"end", {{"line", line0}, {"character", end}}}};
}

} // namespace

Server::Server(std::FILE* input, std::FILE* output, Host& disk)
    : reader_(input), writer_(output), disk_(disk) {}

Server::~Server() = default;

// Runs on its own thread so that edits and cancellations are noticed while the other thread is
// assembling or answering.
void Server::readInput() {
  for (;;) {
    std::string body;
    ReadOutcome outcome = reader_.read(body);
    Incoming incoming;
    if (outcome == ReadOutcome::End) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Messages already queued are still handled, since run looks at this flag once the queue is
      // empty.
      inputEnded_ = true;
      arrived_.notify_one();
      return;
    }
    if (outcome == ReadOutcome::Message) {
      // With exceptions turned off, a parse failure gives a discarded value, which travels through
      // the queue as malformed and is answered in its turn.
      incoming.message = json::parse(body, nullptr, false);
      incoming.malformed = incoming.message.is_discarded();
    } else {
      incoming.malformed = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!incoming.malformed && incoming.message.is_object()) {
      const json& message = incoming.message;
      auto method = message.find("method");
      if (method != message.end() && method->is_string()) {
        // Counted before the message is queued, so an assembly in progress sees the change and
        // stops without waiting for the edit to be handled.
        if (isEdit(method->get<std::string>()))
          ++editsRead_;
        auto params = message.find("params");
        // Recorded here, ahead of the queue, so that a request still waiting its turn is found
        // cancelled when handleMessage reaches it.
        if (*method == "$/cancelRequest" && params != message.end() && params->is_object() &&
            params->contains("id"))
          cancelledIds_.insert(idKey(params->at("id")));
      }
    }
    queue_.push_back(std::move(incoming));
    arrived_.notify_one();
  }
}

// Handles queued messages first, and assembles dirty programs when none has come for the debounce
// time. It sleeps without a limit when nothing is dirty.
int Server::run() {
  std::thread input(&Server::readInput, this);
  // The thread waits on the input, which only the client can end: after the exit notification
  // the process ends without it.
  input.detach();
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty()) {
      if (inputEnded_)
        break;
      bool dirty = false;
      for (const auto& [source, state] : programs_)
        dirty = dirty || state.dirty;
      if (!dirty) {
        // The predicate is checked under the lock, so neither a spurious wakeup nor a message that
        // came before the wait is mistaken.
        arrived_.wait(lock, [&] { return !queue_.empty() || inputEnded_; });
        continue;
      }
      // The edits pause: the programs are assembled once no message has come for a while.
      if (arrived_.wait_for(lock, debounce, [&] { return !queue_.empty() || inputEnded_; }))
        continue;
      // The lock must be released here, or the reader could not queue the edit that should cancel
      // this assembly, and analyzeDirty could not take the mutex itself.
      lock.unlock();
      analyzeDirty();
      continue;
    }
    Incoming incoming = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    handleMessage(incoming);
    if (exited_)
      break;
  }
  // The process succeeds only if a shutdown request came before the exit or the end of input.
  return shutdown_ ? 0 : 1;
}

void Server::respond(const json& id, const json& result) {
  // Source text may hold bytes that are not valid UTF-8. The replace handler substitutes them,
  // where the default one would throw and lose the answer. An indent of -1 keeps the JSON on one
  // line.
  writer_.write(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

void Server::respondError(const json& id, int code, const std::string& message) {
  writer_.write(
      json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump(
          -1, ' ', false, json::error_handler_t::replace));
}

void Server::notify(const std::string& method, const json& params) {
  writer_.write(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

// Checks a message from the outside in: JSON, object, method, id, then the server's state.
// Notifications leave before the state checks, since those answer with an error and a notification
// must get none.
void Server::handleMessage(const Incoming& incoming) {
  if (incoming.malformed) {
    respondError(nullptr, rpcerror::parseError, "The message is not JSON.");
    return;
  }
  const json& message = incoming.message;
  if (!message.is_object()) {
    respondError(nullptr, rpcerror::invalidRequest, "A message is a JSON object.");
    return;
  }
  auto methodAt = message.find("method");
  auto idAt = message.find("id");
  const bool hasId = idAt != message.end();
  if (methodAt == message.end()) {
    // A response to a request of the server's; it sends none that need an answer.
    if (!hasId)
      respondError(nullptr, rpcerror::invalidRequest, "A message needs a method.");
    return;
  }
  json id = hasId ? *idAt : json(nullptr);
  if (!methodAt->is_string() || (hasId && !id.is_number_integer() && !id.is_string())) {
    // An id of a wrong type, such as 1.5 or an array, cannot be echoed, so the error carries a
    // null id.
    respondError(hasId && (id.is_number_integer() || id.is_string()) ? id : json(nullptr),
                 rpcerror::invalidRequest,
                 "The method must be a string and the id a number or a string.");
    return;
  }
  const std::string method = methodAt->get<std::string>();
  // Stands in for absent params, so that a handler's at() reports the missing member as
  // invalidParams.
  static const json noParams = json::object();
  auto paramsAt = message.find("params");
  const json& params = paramsAt == message.end() ? noParams : *paramsAt;
  if (!hasId) {
    try {
      notification(method, params);
    } catch (const std::exception&) {
      // A notification has no answer: a malformed one is passed over.
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The erase both tests for the cancellation and uses it up.
    if (cancelledIds_.erase(idKey(id)) != 0) {
      respondError(id, rpcerror::requestCancelled, "The request was cancelled.");
      return;
    }
  }
  // Only initialize is answered before initialization; other requests get an error even when their
  // method is unknown.
  if (!initialized_ && method != "initialize") {
    respondError(id, rpcerror::serverNotInitialized, "The server is not initialized yet.");
    return;
  }
  if (shutdown_) {
    respondError(id, rpcerror::invalidRequest, "The server is shutting down.");
    return;
  }
  // The order of the handlers matters: JSON errors and bad_alloc both derive from std::exception
  // and would be taken by the last one if it came first.
  try {
    respond(id, request(method, params));
  } catch (const UnknownMethod&) {
    respondError(id, rpcerror::methodNotFound, "Unknown method " + method + ".");
  } catch (const json::exception& error) {
    respondError(id, rpcerror::invalidParams, std::string("Invalid parameters: ") + error.what());
  } catch (const std::bad_alloc&) {
    respondError(id, rpcerror::internalError, "Out of memory.");
  } catch (const std::exception& error) {
    respondError(id, rpcerror::internalError, error.what());
  }
}

json Server::request(const std::string& method, const json& params) {
  if (method == "initialize") {
    // The JSON exception makes a second initialize an invalidParams error.
    if (initialized_)
      throw json::other_error::create(502, "initialize was already asked", nullptr);
    initialized_ = true;
    const json* rename = nullptr;
    if (params.is_object() && params.contains("capabilities")) {
      const json& capabilities = params["capabilities"];
      if (capabilities.contains("textDocument") && capabilities["textDocument"].contains("rename"))
        rename = &capabilities["textDocument"]["rename"];
    }
    // Prepare support is announced just to clients that declare it; others get a plain true as the
    // rename provider.
    clientRenamePrepares_ = rename != nullptr && rename->value("prepareSupport", false);
    json renameProvider = clientRenamePrepares_ ? json{{"prepareProvider", true}} : json(true);
    // Change kind 2 asks the client for incremental edits, which changeDocument applies range by
    // range. Positions count UTF-16 units, as offsetOf and rangeOfPlace expect.
    return {{"capabilities",
             {{"positionEncoding", "utf-16"},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"hoverProvider", true},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"documentSymbolProvider", true},
              {"workspaceSymbolProvider", true},
              {"completionProvider", json::object()},
              {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}}},
              {"renameProvider", renameProvider},
              {"semanticTokensProvider", {{"legend", Features::tokenLegend()}, {"full", true}}}}},
            {"serverInfo", {{"name", "zelk-lsp"}, {"version", programTitle}}}};
  }
  if (method == "shutdown") {
    shutdown_ = true;
    return nullptr;
  }
  // This request names no document, so it skips the lookup below and gathers from every program
  // that has an analysis. If a newer edit interrupts the assembly, the previous analyses answer.
  if (method == "workspace/symbol") {
    std::string query = params.at("query").get<std::string>();
    analyzeDirty();
    json result = json::array();
    for (const auto& [source, state] : programs_)
      if (state.analysis != nullptr)
        features_.workspaceSymbols(*state.analysis, query, result);
    return result;
  }
  using Answer =
      json (*)(Features&, const Analysis&, const std::string&, const std::string&, const json&);
  // Every entry has the same signature, so the shared steps of finding the path, analysis and text
  // are written once below. Rename stays out of the table because it also reports an error text.
  static const std::pair<const char*, Answer> answers[] = {
      {"textDocument/hover",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) { return f.hover(a, p, t, positionOf(q)); }},
      {"textDocument/definition",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) { return f.definition(a, p, t, positionOf(q)); }},
      {"textDocument/references",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) {
         bool declaration =
             q.contains("context") && q["context"].value("includeDeclaration", false);
         return f.references(a, p, t, positionOf(q), declaration);
       }},
      {"textDocument/documentSymbol",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t, const json&) {
         return f.documentSymbols(a, p, t);
       }},
      {"textDocument/completion",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) { return f.completion(a, p, t, positionOf(q)); }},
      {"textDocument/signatureHelp",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) { return f.signatureHelp(a, p, t, positionOf(q)); }},
      {"textDocument/prepareRename",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t,
          const json& q) { return f.prepareRename(a, p, t, positionOf(q)); }},
      {"textDocument/semanticTokens/full",
       [](Features& f, const Analysis& a, const std::string& p, const std::string& t, const json&) {
         return f.semanticTokens(a, p, t);
       }},
  };
  const bool renaming = method == "textDocument/rename";
  const Answer* answer = nullptr;
  for (const auto& [name, function] : answers)
    if (method == name)
      answer = &function;
  // Tested before the params are read, so an unknown method is reported as such even when its
  // params name no document.
  if (answer == nullptr && !renaming)
    throw UnknownMethod{};
  const std::string path = pathOf(params);
  // Holding the shared pointer keeps this analysis alive for the whole answer. A null one, for a
  // file no program knows, gives a null result.
  std::shared_ptr<Analysis> analysis = analysisOf(path);
  if (analysis == nullptr)
    return nullptr;
  const std::string text = textOf(path, *analysis);
  if (renaming) {
    std::string error;
    json edit = features_.rename(*analysis, path, text, positionOf(params),
                                 params.at("newName").get<std::string>(), error);
    // Reaches the client as an internalError that carries this text.
    if (!error.empty())
      throw std::runtime_error(error);
    return edit;
  }
  return (*answer)(features_, *analysis, path, text, params);
}

void Server::notification(const std::string& method, const json& params) {
  // Comes before the state check below, so that exit works even without initialize and after
  // shutdown.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_)
    return;
  if (method == "textDocument/didOpen") {
    const json& document = params.at("textDocument");
    std::string uri = document.at("uri").get<std::string>();
    openDocument(pathOf(params), uri, document.at("text").get<std::string>(),
                 document.value("version", std::int64_t{0}));
  } else if (method == "textDocument/didChange") {
    changeDocument(pathOf(params), params);
  } else if (method == "textDocument/didClose") {
    closeDocument(pathOf(params));
  } else if (method == "textDocument/didSave") {
    std::string path = pathOf(params);
    // A changed flags file may give the open documents other programs.
    if (path.size() >= sizeof flagsFileName - 1 &&
        path.compare(path.size() - (sizeof flagsFileName - 1), std::string::npos, flagsFileName) ==
            0) {
      // assignProgram changes programs_ and programOfFile_ but not documents_, so this iteration
      // stays valid.
      for (const auto& [open, document] : documents_)
        assignProgram(open);
    }
    markDirty(path);
  }
}

// Keeps the text twice: documents_ holds it with its URI and version for edits and answers, while
// buffers_ is the map that assemblies read. The copy must be made before the move.
void Server::openDocument(const std::string& path, const std::string& uri, std::string text,
                          std::int64_t version) {
  documents_[path] = {uri, text, version};
  buffers_[path] = std::move(text);
  markDirty(path);
  assignProgram(path);
}

// Applies the changes in order, each range being measured in the text that the previous change
// left. A change for a document that is not open is ignored.
void Server::changeDocument(const std::string& path, const json& params) {
  auto found = documents_.find(path);
  if (found == documents_.end())
    return;
  Document& document = found->second;
  for (const json& change : params.at("contentChanges")) {
    std::string replacement = change.at("text").get<std::string>();
    // Without a range the change carries the whole new text.
    if (!change.contains("range")) {
      document.text = std::move(replacement);
      continue;
    }
    const json& range = change.at("range");
    std::size_t begin = offsetOf(document.text, range.at("start"));
    // A range whose end lies before its begin becomes an insertion at begin. For the text "mov",
    // the range 0:1 to 0:2 with "x" gives begin 1 and end 2, and the result "mxv".
    std::size_t end = std::max(begin, offsetOf(document.text, range.at("end")));
    document.text.replace(begin, end - begin, replacement);
  }
  const json& identifier = params.at("textDocument");
  document.version = identifier.value("version", document.version);
  // Assemblies read buffers_, so the edited text has to be copied there before the programs count
  // as dirty.
  buffers_[path] = document.text;
  markDirty(path);
}

void Server::closeDocument(const std::string& path) {
  documents_.erase(path);
  buffers_.erase(path);
  // With the buffer gone, the file's text on disk counts again, so programs that read it need a
  // new run.
  markDirty(path);
  auto program = programOfFile_.find(path);
  if (program == programOfFile_.end())
    return;
  // Copied because the erase below destroys the entry that holds it.
  std::string source = program->second;
  programOfFile_.erase(program);
  for (const auto& [file, root] : programOfFile_)
    if (root == source)
      return;
  // No open document belongs to the program any more: its messages go.
  auto state = programs_.find(source);
  if (state == programs_.end())
    return;
  // The client shows diagnostics until they are replaced, so an empty list is sent for each
  // published file before the record of them is erased.
  for (const std::string& file : state->second.published)
    notify("textDocument/publishDiagnostics",
           {{"uri", pathToUri(file)}, {"diagnostics", json::array()}});
  programs_.erase(state);
}

// Links an open document to the program that answers for it, creating that program's state if
// needed. A program with a flags file is taken as found; without one, a program whose analysis
// already read the path is preferred.
void Server::assignProgram(const std::string& path) {
  Program program = programOf(path);
  // A lone file that an open program includes belongs to that program.
  if (program.flagsFile.empty())
    for (const auto& [source, state] : programs_)
      if (source != path && state.analysis != nullptr && state.analysis->textOf(path) != nullptr) {
        program = state.program;
        break;
      }
  programOfFile_[path] = program.source;
  ProgramState& state = programs_[program.source];
  // Only a changed program needs a new run, so assigning the same one again costs no assembly.
  if (!(state.program == program)) {
    state.program = program;
    state.dirty = true;
  }
}

// A program without an analysis is marked too, because the files it reads are not known yet.
void Server::markDirty(const std::string& path) {
  for (auto& [source, state] : programs_)
    if (source == path || state.analysis == nullptr || state.analysis->textOf(path) != nullptr)
      state.dirty = true;
}

// Assembles the dirty programs and publishes their messages. Returns false when a newer edit cut
// it short; that program and those after it stay dirty and keep their previous analyses.
bool Server::analyzeDirty() {
  std::uint64_t editsAtStart = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    editsAtStart = editsRead_;
  }
  auto cancelled = [this, editsAtStart] { return editsRead_.load() != editsAtStart; };
  // The names are collected first because the loop below can add programs, which are left for the
  // next call.
  std::vector<std::string> sources;
  for (const auto& [source, state] : programs_)
    if (state.dirty)
      sources.push_back(source);
  for (const std::string& source : sources) {
    ProgramState& state = programs_[source];
    std::shared_ptr<Analysis> analysis = analyze(state.program, disk_, buffers_, cancelled);
    // A newer edit waits in the queue: this run read a text that is gone.
    if (cancelled())
      return false;
    state.analysis = std::move(analysis);
    state.dirty = false;
    publish(state);
    // An open document of the flags file's program that its root does not read is assembled
    // alone, with the same options.
    if (state.program.flagsFile.empty() || state.program.source != source)
      continue;
    // root refers to the map's value, so assigning it moves the document to its new program. If an
    // open file b is under a flags file whose root never includes it, b leaves that root here.
    for (auto& [file, root] : programOfFile_) {
      if (root != source || file == source || state.analysis->textOf(file) != nullptr)
        continue;
      Program alone = aloneWithOptionsOf(state.program, file);
      root = alone.source;
      programs_[alone.source].program = alone;
      // This call does not assemble the new program; the dirty flag leaves it to the next one,
      // which is why analysisOf makes a second round.
      programs_[alone.source].dirty = true;
    }
  }
  return true;
}

// Sends one list for each file that was read or has messages, empty lists included, so that
// corrected errors disappear. If the last run published a and b and this one just a, then b is
// sent an empty list first.
void Server::publish(ProgramState& state) {
  const Analysis& analysis = *state.analysis;
  std::set<std::string> files;
  for (const auto& [file, text] : analysis.texts)
    files.insert(file);
  for (const auto& [file, list] : analysis.messages)
    files.insert(file);
  for (const std::string& file : state.published)
    if (files.count(file) == 0)
      notify("textDocument/publishDiagnostics",
             {{"uri", pathToUri(file)}, {"diagnostics", json::array()}});
  LineIndexes indexes;
  for (const std::string& file : files) {
    json diagnostics = json::array();
    auto list = analysis.messages.find(file);
    if (list != analysis.messages.end()) {
      for (const Message& message : list->second) {
        json diagnostic = {{"range", rangeOfPlace(analysis, indexes, message.at)},
                           {"severity", message.severity},
                           {"source", "zelk"},
                           {"message", message.text}};
        json related = json::array();
        for (const auto& [place, text] : message.related)
          related.push_back({{"location",
                              {{"uri", pathToUri(place.file)},
                               {"range", rangeOfPlace(analysis, indexes, place)}}},
                             {"message", text}});
        if (!related.empty())
          diagnostic["relatedInformation"] = related;
        diagnostics.push_back(diagnostic);
      }
    }
    json params = {{"uri", pathToUri(file)}, {"diagnostics", diagnostics}};
    // The version tells the client which text the diagnostics belong to; a file that is not open
    // has none.
    if (auto document = documents_.find(file); document != documents_.end())
      params["version"] = document->second.version;
    notify("textDocument/publishDiagnostics", params);
  }
  // Replaced last, since the loop above compares the new files with the old set.
  state.published = std::move(files);
}

// Brings the programs up to date, then prefers the one assigned to the path and falls back to any
// that read it, such as for an include that is not open. When an edit interrupts the assembly, the
// analysis returned may be older than the document.
std::shared_ptr<Analysis> Server::analysisOf(const std::string& path) {
  // A run may hand a document to a program of its own, which is then assembled too.
  for (int round = 0; round < 2; ++round) {
    bool pending = false;
    for (const auto& [source, state] : programs_)
      pending = pending || state.dirty;
    if (!pending || !analyzeDirty())
      break;
  }
  auto program = programOfFile_.find(path);
  if (program != programOfFile_.end()) {
    auto state = programs_.find(program->second);
    if (state != programs_.end() && state->second.analysis != nullptr)
      return state->second.analysis;
  }
  for (const auto& [source, state] : programs_)
    if (state.analysis != nullptr && state.analysis->textOf(path) != nullptr)
      return state.analysis;
  return nullptr;
}

// The open document wins over the text the analysis read; the two can differ after an interrupted
// assembly. With neither, the text is empty.
std::string Server::textOf(const std::string& path, const Analysis& analysis) {
  if (auto document = documents_.find(path); document != documents_.end())
    return document->second.text;
  const std::string* text = analysis.textOf(path);
  return text != nullptr ? *text : std::string();
}

} // namespace zelk::lsp

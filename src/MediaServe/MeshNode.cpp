#include "MediaServe/MeshNode.hpp"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <cerrno>
#include <chrono>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "I18n/Utf8.hpp"
#include "MediaServe/MeshAdvertisement.hpp"
#include "MediaServe/MeshHttp.hpp"
#include "MediaServe/MeshIndex.hpp"
#include "MediaServe/MeshWire.hpp"
#include "MediaServe/PeerFilter.hpp"
#include "MediaServe/ServedFileCache.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/ListenerWait.hpp"
#include "Platform/NetworkInterfaces.hpp"
#include "Platform/PipedReply.hpp"
#include "Platform/ServedFile.hpp"
#include "Platform/ServerSocket.hpp"

namespace orlen {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t sendPiece = 4 << 20;  // bytes per sendfile call
constexpr unsigned serverThreads = 4;
// Past this a reply's socket is given room for the whole reply (the default
// send buffer starts at 16 KiB).
constexpr std::size_t roomyReply = 64 * 1024;

bool isUnder(const std::string& real, const std::vector<std::string>& realRoots) {
    for (const auto& r : realRoots)
        if (MeshIndex::isAtOrBelow(real, r)) return true;
    return false;
}

std::string realFolder(const std::filesystem::path& p) {
    std::error_code ec;
    auto real = std::filesystem::canonical(p, ec);
    return ec ? std::string() : real.string();
}

}  // namespace

struct MeshNode::Core {
    explicit Core(std::shared_ptr<Clock> c) : clock(std::move(c)) {}

    // What the lanes' file caches read; declared before them.
    std::shared_ptr<Clock> clock;
    std::vector<std::thread> threads;

    std::shared_ptr<MeshRoutes> routes;
    std::shared_ptr<MeshStreamClock> streams;
    Limits limits;
    std::filesystem::path artworkFolder;

    // What a run serves: made by start(), held by the run's listener and by
    // each connection it accepts (a new start never changes what an accepted
    // connection sees).
    struct Run {
        std::shared_ptr<const MeshIndex> index = std::make_shared<MeshIndex>();
        std::shared_ptr<const std::vector<std::string>> realRoots = std::make_shared<std::vector<std::string>>();
        std::shared_ptr<const std::vector<std::string>> realArtwork = std::make_shared<std::vector<std::string>>();
        // The whole "/library" reply, head and listing, in an in-memory file:
        // one sendfile stream per request, no separate write of the head.
        std::shared_ptr<const ServedFile> listingReply;
        // The same bytes in a pipe, when they fit in one: each request sends
        // references to its pages, not looked up in the file again; what the
        // socket does not take at once comes from listingReply.
        std::shared_ptr<const PipedReply> listingPipe;
    };
    // The listening socket of a run.
    struct Listener {
        Listener(FileDescriptor s, tcp p, std::uint16_t n, std::shared_ptr<const Run> r)
            : socket(std::move(s)), protocol(p), port(n), run(std::move(r)) {}
        FileDescriptor socket;  // non-blocking
        tcp protocol;           // of the connections it accepts
        std::uint16_t port;
        std::shared_ptr<const Run> run;
    };

    // What a thread answers requests with: the files it keeps open between
    // requests and the pipe it sends the listing through.
    struct Lane {
        explicit Lane(std::shared_ptr<Clock> clock) : files(std::move(clock)) {}
        ServedFileCache files;
        PipedReply::Sender sender;
    };

    // One per loop: a thread waiting on the listening socket beside the other
    // doors (ListenerWait), so that the kernel hands each new connection to
    // one door that is idle, not to all of them and not to a busy one. The
    // door takes the connection and answers it there when it can; one that
    // has to wait (for its head, or for room in its socket) goes to the
    // door's loop.
    struct Door {
        Door(ListenerWait w, std::shared_ptr<Clock> clock) : wait(std::move(w)), lane(std::move(clock)) {}
        ListenerWait wait;
        std::mutex lock;      // held while a connection is taken and answered
        std::shared_ptr<const Listener> listener;  // under lock
        bool quit = false;                         // under lock
        Lane lane;                                 // under lock
        std::thread thread;
    };

    std::mutex acceptorLock;
    std::shared_ptr<const Run> run = std::make_shared<Run>();  // the latest start's, under acceptorLock
    std::shared_ptr<const Listener> listener;                  // under acceptorLock
    std::atomic<std::uint16_t> port{0};

    // A route's held reply (head and body) as the listing is sent: from an
    // in-memory file and a pipe, made at the first request for that text and
    // kept while the route hands out the same text.
    struct Prepared {
        std::shared_ptr<const std::string> text;
        std::string contentType;
        std::shared_ptr<const ServedFile> file;
        std::shared_ptr<const PipedReply> pipe;
    };
    std::mutex preparedLock;
    std::map<std::string, std::shared_ptr<const Prepared>, std::less<>> prepared;  // by path, under preparedLock

    // None when no in-memory file can be made: the reply is then sent from its text.
    std::shared_ptr<const Prepared> preparedFor(std::string_view path, const MeshRoutes::Reply& reply) {
        {
            std::lock_guard held(preparedLock);
            if (auto it = prepared.find(path); it != prepared.end() && it->second->text == reply.held &&
                                               it->second->contentType == reply.contentType)
                return it->second;
        }
        const std::string whole = MeshHttp::head(200, reply.contentType, reply.held->size()) + *reply.held;
        auto file = ServedFile::holding(whole);
        if (!file) return nullptr;
        auto made = std::make_shared<Prepared>();
        made->text = reply.held;
        made->contentType = reply.contentType;
        made->file = std::make_shared<const ServedFile>(std::move(*file));
        if (auto piped = PipedReply::holding(whole)) made->pipe = std::make_shared<const PipedReply>(std::move(*piped));
        std::lock_guard held(preparedLock);
        prepared[std::string(path)] = made;
        return made;
    }

    std::mutex countLock;
    std::size_t open = 0;
    std::unordered_map<std::string, std::size_t> perAddress;

    std::mutex prefixLock;
    std::vector<NetworkInterfaces::Prefix> prefixes;
    std::chrono::steady_clock::time_point prefixesRead{};

    // Each loop's lane (touched on that loop's thread only).
    std::vector<std::unique_ptr<Lane>> lanes = makeLanes();

    // Declared after the counts and lanes, so destroyed before them: the
    // handlers still queued (and the connections they hold) go while those
    // still exist. One event loop per door: a connection that has to wait
    // lives on its door's loop, so connections never contend for a shared
    // scheduler.
    std::vector<std::unique_ptr<asio::io_context>> loops = makeLoops();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // Started with the loops; they hand connections to the loops, so they
    // close first (~Core).
    std::vector<std::unique_ptr<Door>> doors;

    std::vector<std::unique_ptr<Lane>> makeLanes() const {
        std::vector<std::unique_ptr<Lane>> out;
        for (unsigned i = 0; i < serverThreads; ++i) out.push_back(std::make_unique<Lane>(clock));
        return out;
    }

    static std::vector<std::unique_ptr<asio::io_context>> makeLoops() {
        std::vector<std::unique_ptr<asio::io_context>> out;
        for (unsigned i = 0; i < serverThreads; ++i) out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }

    ~Core() {
        for (auto& d : doors) {
            {
                std::lock_guard lock(d->lock);
                d->quit = true;
            }
            d->wait.end();
        }
        for (auto& d : doors) d->thread.join();
        doors.clear();
        work.clear();
        for (auto& l : loops) l->stop();
        for (auto& t : threads)
            if (t.joinable()) t.join();
        // The loops go (with the connections their queues hold) before the
        // counts above.
        listener.reset();
        loops.clear();
    }

    // False when a door cannot be made (out of descriptors).
    bool ensureThreads() {
        if (!threads.empty()) return true;
        std::vector<std::unique_ptr<Door>> made;
        for (unsigned i = 0; i < serverThreads; ++i) {
            auto wait = ListenerWait::make();
            if (!wait) return false;
            made.push_back(std::make_unique<Door>(std::move(*wait), clock));
        }
        for (auto& l : loops) {
            work.push_back(asio::make_work_guard(*l));
            threads.emplace_back([loop = l.get()] {
                // A peer that leaves mid-reply is a failed send, not SIGPIPE.
                ServedFile::holdBrokenPipes();
                loop->run();
            });
        }
        doors = std::move(made);
        for (std::size_t i = 0; i < doors.size(); ++i)
            doors[i]->thread = std::thread([this, i] { keepDoor(i); });
        return true;
    }

    bool acceptsPeer(const asio::ip::address& address) {
        PeerFilter::Address a;
        if (address.is_v4()) {
            a = PeerFilter::v4(address.to_v4().to_bytes());
        } else {
            a = PeerFilter::v6(address.to_v6().to_bytes());
        }
        if (PeerFilter::isPrivateOrLocal(a)) return true;
        std::lock_guard lock(prefixLock);
        auto now = std::chrono::steady_clock::now();
        if (now - prefixesRead > std::chrono::seconds(2)) {
            prefixes = NetworkInterfaces::onLink();
            prefixesRead = now;
        }
        return PeerFilter::isOnLink(a, prefixes);
    }

    // Counts a connection in; false when a limit is reached.
    bool admit(const std::string& address) {
        std::lock_guard lock(countLock);
        if (open >= limits.connections) return false;
        auto& n = perAddress[address];
        if (n >= limits.perAddress) {
            if (n == 0) perAddress.erase(address);
            return false;
        }
        ++n;
        ++open;
        return true;
    }

    void release(const std::string& address) {
        std::lock_guard lock(countLock);
        --open;
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }

    void keepDoor(std::size_t i);
    std::shared_ptr<const Listener> listen(tcp::endpoint endpoint, bool dualStack, const std::shared_ptr<const Run>& run);
    void take(ServerSocket::Accepted accepted, const Listener& listener, Lane& lane, std::size_t loop);
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Lane = MeshNode::Core::Lane;

    // `here`: the lane of the door answering it first; `loopLane`, that of
    // `loop`, where it goes when it has to wait.
    Connection(MeshNode::Core* core, std::shared_ptr<const MeshNode::Core::Run> run, Lane& here, Lane& loopLane,
               asio::io_context& loop, FileDescriptor socket, tcp protocol, std::string address)
        : core_(core),
          run_(std::move(run)),
          lane_(&here),
          loopLane_(&loopLane),
          loop_(&loop),
          raw_(std::move(socket)),
          protocol_(protocol),
          socket_(loop),
          deadline_(loop),
          address_(std::move(address)),
          buffer_(MeshHttp::maxHead, '\0') {}

    ~Connection() { core_->release(address_); }

    // Called on the door that accepted the connection. Once it has to wait it
    // lives on its loop (one thread per loop), so its handlers never run at
    // once and need no strand.
    void start() {
        // A client usually sends its request with the connection: when the
        // whole head is already here, it is answered without arming the
        // deadline (a timer less to set and cancel for each request).
        const std::int64_t n = ServerSocket::receiveNow(raw_.get(), buffer_.data(), buffer_.size());
        if (n == 0) return close();  // ended without a word
        if (n > 0) {
            have_ = static_cast<std::size_t>(n);
            if (auto length = MeshHttp::headLength(std::string_view(buffer_.data(), have_)))
                return handle(std::string_view(buffer_.data(), *length));
        }
        // Otherwise (nothing yet, part of it, or an end or error the read
        // below meets again) the head has its deadline.
        onLoop([self = shared_from_this()] { self->awaitHead(); });
    }

private:
    // Runs `next` on the connection's loop: at once when the connection is
    // there already; from its door, by handing it over (the door does not
    // touch it again).
    template <class Next>
    void onLoop(Next next) {
        if (lane_ == loopLane_) return next();
        lane_ = loopLane_;
        asio::post(*loop_, std::move(next));
    }

    void awaitHead() {
        if (!registered()) return close();
        auto self = shared_from_this();
        deadline_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(core_->limits.headSeconds)));
        deadline_.async_wait([self](error_code ec) {
            if (!ec && !self->answered_) self->close();
        });
        read();
    }

    void read() {
        if (!registered()) return close();
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(buffer_.data() + have_, buffer_.size() - have_),
                                [self](error_code ec, std::size_t n) {
                                    self->have_ += n;
                                    std::string_view got(self->buffer_.data(), self->have_);
                                    if (auto length = MeshHttp::headLength(got)) {
                                        self->handle(got.substr(0, *length));
                                    } else if (!ec && self->have_ < self->buffer_.size()) {
                                        self->read();
                                    } else if (self->have_ > 0 && !self->answered_) {
                                        // The peer ended or the head filled 8,192 bytes.
                                        self->handle(got);
                                    } else {
                                        self->close();
                                    }
                                });
    }

    void handle(std::string_view head) {
        answered_ = true;
        deadline_.cancel();
        if (head.empty() || !unicode::isValidUTF8(head)) return close();
        auto request = MeshHttp::parse(head);
        if (!request) return sendText(400, "bad request");
        const std::string& target = request->target;
        const auto path = MeshHttp::shortPath(target);
        if (auto route = core_->routes->find(path)) {
            auto reply = (*route)();
            if (reply.held) {
                if (auto prepared = core_->preparedFor(path, reply)) {
                    prepared_ = prepared;
                    return sendWhole(prepared->file, prepared->pipe.get());
                }
                return send(200, reply.contentType, std::move(reply.held));
            }
            return send(200, reply.contentType, std::move(reply.body));
        }
        if (target == "/library") return sendListing();
        if (target.starts_with("/art/")) return artwork(target.substr(5));
        if (target.starts_with("/stream/")) return stream(target.substr(8), request->rangeLine);
        sendText(404, "no such route");
    }

    void artwork(const std::string& id) {
        auto it = run_->index->byID.find(id);
        if (it == run_->index->byID.end() || !it->second.artworkPath) return sendText(404, "no artwork");
        auto file = ServedFile::open(*it->second.artworkPath);
        if (!file || !isUnder(file->realPath(), *run_->realArtwork)) return sendText(404, "no artwork");
        auto bytes = file->readAll();
        if (!bytes || bytes->empty()) return sendText(404, "no artwork");
        send(200, "image/jpeg", std::move(*bytes));
    }

    void stream(const std::string& id, const std::optional<std::string>& rangeLine) {
        auto it = run_->index->byID.find(id);
        if (it == run_->index->byID.end()) return sendText(404, "not in this library");
        auto file = lane_->files.open(it->second.path);
        if (!file || !isUnder(file->realPath(), *run_->realRoots)) return sendText(404, "not in this library");
        core_->streams->stamp();
        std::int64_t size = file->size();
        std::string type(MeshWire::contentType(it->second.path));
        auto range = MeshHttp::range(rangeLine, size);
        if (range.kind == MeshHttp::Range::Kind::unsatisfiable) return sendText(416, "range not satisfiable");
        std::string head;
        if (range.kind == MeshHttp::Range::Kind::partial) {
            head = MeshHttp::head(206, type, static_cast<std::uint64_t>(range.last - range.first + 1),
                                  {"Content-Range: bytes " + std::to_string(range.first) + "-" +
                                       std::to_string(range.last) + "/" + std::to_string(size),
                                   "Accept-Ranges: bytes"});
            offset_ = range.first;
            remaining_ = range.last - range.first + 1;
        } else {
            head = MeshHttp::head(200, type, static_cast<std::uint64_t>(size));
            offset_ = 0;
            remaining_ = size;
        }
        file_ = std::move(file);
        streaming_ = true;
        out_ = std::move(head);
        sendHead();
    }

    // The head written at once and held back (MSG_MORE) to leave in one
    // packet with the body's first bytes; what the socket cannot take now is
    // written when it can.
    void sendHead() {
        const std::int64_t n = ServedFile::sendLeading(descriptor(), out_);
        if (n == static_cast<std::int64_t>(out_.size())) return sendBody();
        if (n < 0 && n != -EAGAIN && n != -EWOULDBLOCK) return close();
        const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        onLoop([self = shared_from_this(), sent] {
            if (!self->registered()) return self->close();
            asio::async_write(self->socket_, asio::buffer(self->out_.data() + sent, self->out_.size() - sent),
                              [self](error_code ec, std::size_t) {
                                  if (ec) return self->close();
                                  self->sendBody();
                              });
        });
    }

    // The file's bytes in pieces: sendfile until the socket is full, then
    // wait until it can take more.
    void sendBody() {
        // Up to 16 pieces in one turn, then let other connections run.
        for (int turn = 0; turn < 16; ++turn) {
            if (remaining_ <= 0) return close();
            const auto asked = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, sendPiece));
            std::int64_t n = file_->sendTo(descriptor(), offset_, asked);
            if (n > 0) {
                offset_ += n;
                remaining_ -= n;
                // A film streamed to another computer counts as use until its
                // last byte leaves, however long one request runs.
                if (streaming_) core_->streams->stamp();
                // A piece taken whole: the socket may take more now. A short
                // one means its buffer is full (or the file ended early): one
                // more call would only say so (EAGAIN), so wait for room
                // straight away; the file's end shows as 0 after the wait.
                if (remaining_ <= 0 || static_cast<std::size_t>(n) == asked) continue;
            }
            if (n > 0 || n == -EAGAIN || n == -EWOULDBLOCK) return sendWhenWritable();
            // The file shrank or the peer went: the body stays short.
            return close();
        }
        if (remaining_ <= 0) return close();
        auto self = shared_from_this();
        if (lane_ != loopLane_) return onLoop([self] { self->sendBody(); });
        asio::post(*loop_, [self] { self->sendBody(); });
    }

    // The rest of the body once the socket can take more.
    void sendWhenWritable() {
        onLoop([self = shared_from_this()] {
            if (!self->registered()) return self->close();
            self->socket_.async_wait(tcp::socket::wait_write, [self](error_code ec) {
                if (ec) return self->close();
                self->sendBody();
            });
        });
    }

    // The reply made once per run, sent from its pipe and in-memory file (or,
    // when none could be made, from the index itself).
    void sendListing() {
        if (run_->listingReply) return sendWhole(run_->listingReply, run_->listingPipe.get());
        out_ = MeshHttp::head(200, "application/json", run_->index->listing.size());
        onLoop([self = shared_from_this()] {
            if (!self->registered()) return self->close();
            std::array<asio::const_buffer, 2> buffers{asio::buffer(self->out_), asio::buffer(self->run_->index->listing)};
            asio::async_write(self->socket_, buffers, [self](error_code, std::size_t) { self->close(); });
        });
    }

    // A whole reply made once (head and body) from its pipe, when it has one,
    // and its in-memory file; both outlive the connection's use of them.
    void sendWhole(const std::shared_ptr<const ServedFile>& file, const PipedReply* pipe) {
        if (pipe) {
            const std::int64_t n = lane_->sender.send(*pipe, descriptor());
            if (n < 0 || n >= pipe->size()) return close();
            file_ = file;
            offset_ = n;
            remaining_ = file_->size() - n;
            // Part taken: the socket is full. None: the pipe could not carry
            // it, or the socket is full; sendBody tells which.
            return n > 0 ? sendWhenWritable() : sendBody();
        }
        file_ = file;
        offset_ = 0;
        remaining_ = file_->size();
        sendBody();
    }

    void sendText(int status, std::string_view text) { send(status, "text/plain", std::string(text)); }

    void send(int status, std::string_view contentType, std::string body) {
        body_ = std::move(body);
        sendReply(status, contentType, body_);
    }

    // Bytes the route's owner holds, sent as they stand (not copied per request).
    void send(int status, std::string_view contentType, std::shared_ptr<const std::string> held) {
        held_ = std::move(held);
        sendReply(status, contentType, *held_);
    }

    // `body` is body_ or *held_, which the connection keeps until it closes.
    void sendReply(int status, std::string_view contentType, std::string_view body) {
        // The head and the body leave together from their own strings (a
        // feed is not copied behind its head).
        out_ = MeshHttp::head(status, contentType, body.size());
        bodyView_ = body;
        const std::size_t size = out_.size() + body.size();
        // Sent at once where it is answered. A long reply (a route's feed)
        // gets the room for all of it in the socket first: one send takes it
        // whole and the kernel delivers it as the peer reads, with no thread
        // waiting on the peer and no hand-over to the loop. What the socket
        // does not take goes from the loop when it can.
        if (size > roomyReply) ServerSocket::makeSendRoom(descriptor(), size);
        const std::int64_t n = ServerSocket::sendNow(descriptor(), out_, body);
        if (n == static_cast<std::int64_t>(size)) return close();
        if (n < 0 && n != -EAGAIN && n != -EWOULDBLOCK) return close();
        const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        onLoop([self = shared_from_this(), sent] {
            if (!self->registered()) return self->close();
            const std::size_t inHead = std::min(sent, self->out_.size());
            std::array<asio::const_buffer, 2> rest{
                asio::buffer(self->out_.data() + inHead, self->out_.size() - inHead),
                asio::buffer(self->bodyView_.data() + (sent - inHead), self->bodyView_.size() - (sent - inHead))};
            asio::async_write(self->socket_, rest, [self](error_code, std::size_t) { self->close(); });
        });
    }

    void close() {
        error_code ignored;
        deadline_.cancel();
        // Nothing else holds the descriptor: closing it ends the connection
        // with the bytes already queued still delivered.
        raw_.reset();
        socket_.close(ignored);
    }

    // The connection's descriptor, whether or not the loop watches it yet.
    int descriptor() { return raw_ ? raw_.get() : socket_.native_handle(); }

    // A connection answered at once (its head there at accept, its reply
    // taken by the socket whole) never waits, so it is given to the loop to
    // watch only when it has to wait: for most requests the loop's
    // registration, its removal and Asio's own non-blocking switch are
    // skipped. On the loop only. False when the loop cannot take it.
    bool registered() {
        if (!raw_) return socket_.is_open();
        error_code ec;
        socket_.assign(protocol_, raw_.get(), ec);
        if (ec) return false;
        raw_.release();
        return true;
    }

    MeshNode::Core* core_;
    std::shared_ptr<const MeshNode::Core::Run> run_;
    Lane* lane_;      // of the thread it runs on: its door's, then its loop's
    Lane* loopLane_;
    asio::io_context* loop_;
    FileDescriptor raw_;  // the accepted connection until the loop watches it
    tcp protocol_;
    tcp::socket socket_;  // open once the loop watches it
    asio::steady_timer deadline_;
    std::string address_;
    std::string buffer_;
    std::size_t have_ = 0;
    bool answered_ = false;
    std::string out_;
    std::string body_;  // a reply's body, sent after out_
    std::shared_ptr<const std::string> held_;  // or a held one's
    std::string_view bodyView_;                // the one sent
    std::shared_ptr<const MeshNode::Core::Prepared> prepared_;  // a held reply's file and pipe, while sent
    std::shared_ptr<const ServedFile> file_;
    bool streaming_ = false;  // file_ is a stream's, not the listing's
    std::int64_t offset_ = 0;
    std::int64_t remaining_ = 0;
};

}  // namespace

void MeshNode::Core::keepDoor(std::size_t i) {
    Door& door = *doors[i];
    // A peer that leaves mid-reply is a failed send, not SIGPIPE.
    ServedFile::holdBrokenPipes();
    while (true) {
        door.wait.wait();
        std::unique_lock lock(door.lock);
        if (door.quit) return;
        if (!door.listener) continue;
        // One connection per wake-up: another waiting one wakes this door
        // again at once (the socket stays readable), or an idle door first.
        auto accepted = ServerSocket::accept(door.listener->socket.get());
        if (accepted) {
            take(std::move(*accepted), *door.listener, door.lane, i);
            continue;
        }
        const int error = accepted.error();
        // None left (another door took it), or gone before taken.
        if (error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EPROTO) continue;
        // Out of descriptors or the like: try again shortly rather than spin.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

// A socket bound to `endpoint`, not yet listening. It does not share its
// port (no SO_REUSEPORT), so the port counts as taken when anything else
// listens on it, another server sharing its port too.
std::optional<tcp::acceptor> boundSocket(asio::io_context& loop, const tcp::endpoint& endpoint, bool dualStack) {
    error_code ec;
    tcp::acceptor acceptor(loop);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && dualStack) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec) return std::nullopt;
    return acceptor;
}

}  // namespace

// One listening socket, which every door waits on; no loop watches it.
std::shared_ptr<const MeshNode::Core::Listener> MeshNode::Core::listen(tcp::endpoint endpoint, bool dualStack,
                                                                       const std::shared_ptr<const Run>& run) {
    auto acceptor = boundSocket(*loops[0], endpoint, dualStack);
    if (!acceptor) return nullptr;
    error_code ec;
    acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor->non_blocking(true, ec);
    if (ec) return nullptr;
    const tcp::endpoint local = acceptor->local_endpoint(ec);
    if (ec) return nullptr;
    FileDescriptor socket(acceptor->release(ec));
    if (ec || !socket) return nullptr;
    return std::make_shared<const Listener>(std::move(socket), endpoint.protocol(), local.port(), run);
}

void MeshNode::Core::take(ServerSocket::Accepted accepted, const Listener& listener, Lane& lane, std::size_t loop) {
    // The peer's address comes with the accepted connection (no getpeername).
    asio::ip::address address;
    if (accepted.v6) {
        asio::ip::address_v6::bytes_type bytes;
        std::copy(accepted.address.begin(), accepted.address.end(), bytes.begin());
        address = asio::ip::make_address_v6(bytes);
    } else {
        asio::ip::address_v4::bytes_type bytes;
        std::copy_n(accepted.address.begin(), 4, bytes.begin());
        address = asio::ip::make_address_v4(bytes);
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    std::string key = address.to_string();
    // Refused: the descriptor closes as `accepted` goes.
    if (!acceptsPeer(address) || !admit(key)) return;
    std::make_shared<Connection>(this, listener.run, lane, *lanes[loop], *loops[loop], std::move(accepted.socket),
                                 listener.protocol, std::move(key))
        ->start();
}

std::optional<std::string> MeshNode::Found::base() const {
    if (host.empty() || port == 0) return std::nullopt;
    return "http://" + host + ":" + std::to_string(port);
}

MeshNode::MeshNode(LibraryStore& store, std::string displayName, std::filesystem::path artworkFolder,
                   std::shared_ptr<MeshRoutes> routes, std::shared_ptr<MeshStreamClock> streams, Limits limits)
    : store_(&store), displayName_(std::move(displayName)), core_(std::make_unique<Core>(streams->clock())) {
    core_->routes = std::move(routes);
    core_->streams = std::move(streams);
    core_->limits = limits;
    core_->artworkFolder = std::move(artworkFolder);
}

MeshNode::~MeshNode() {
    stop();
    core_.reset();
}

LibraryStore::Result<void> MeshNode::start(std::uint16_t port, bool loopbackOnly, bool advertise) {
    // Every row: those outside the served roots must not count toward the 5,000.
    auto items = store_->listEnriched(std::numeric_limits<int>::max());
    if (!items) return std::unexpected(items.error());
    if (presentPaths)
        std::erase_if(*items, [this](const LibraryStore::EnrichedItem& i) { return !presentPaths->contains(i.path); });
    Core::Run run;
    run.index = std::make_shared<MeshIndex>(MeshIndex::build(*items, servedRoots));
    auto real = std::make_shared<std::vector<std::string>>();
    for (const auto& r : servedRoots)
        if (auto f = realFolder(r); !f.empty()) real->push_back(f);
    run.realRoots = real;
    auto art = std::make_shared<std::vector<std::string>>();
    if (auto f = realFolder(core_->artworkFolder); !f.empty()) art->push_back(f);
    run.realArtwork = art;
    const std::string listingReply =
        MeshHttp::head(200, "application/json", run.index->listing.size()) + run.index->listing;
    if (auto held = ServedFile::holding(listingReply)) {
        run.listingReply = std::make_shared<const ServedFile>(std::move(*held));
        if (auto piped = PipedReply::holding(listingReply))
            run.listingPipe = std::make_shared<const PipedReply>(std::move(*piped));
    }

    auto served = std::make_shared<const Core::Run>(std::move(run));
    stop();
    {
        std::lock_guard lock(core_->acceptorLock);
        core_->run = served;
    }
    core_->port = 0;
    auto listener = loopbackOnly
                        ? core_->listen(tcp::endpoint(asio::ip::address_v4::loopback(), port), false, served)
                        : core_->listen(tcp::endpoint(tcp::v6(), port), true, served);
    if (!listener && !loopbackOnly) listener = core_->listen(tcp::endpoint(tcp::v4(), port), false, served);
    if (!listener) return {};  // a busy port: port() stays 0
    if (!core_->ensureThreads()) return {};
    {
        std::lock_guard lock(core_->acceptorLock);
        core_->listener = listener;
    }
    for (auto& door : core_->doors) {
        std::lock_guard lock(door->lock);
        door->listener = listener;
        door->wait.watch(listener->socket.get());
    }
    const std::uint16_t boundPort = listener->port;
    core_->port = boundPort;
    if (advertise && !loopbackOnly) advertisement_ = MeshAdvertisement::publish(displayName_, boundPort, txtRecord);
    return {};
}

void MeshNode::stop() {
    advertisement_.reset();
    std::shared_ptr<const Core::Listener> old;
    {
        std::lock_guard lock(core_->acceptorLock);
        old.swap(core_->listener);
    }
    if (!old) return;
    // No door takes from it any more once its lock is had (the door holds it
    // while it takes and answers a connection); it closes as `old` goes, so
    // stop() returns once nothing listens any more. Files stay open no longer
    // than the server listens.
    for (auto& door : core_->doors) {
        std::lock_guard lock(door->lock);
        door->wait.unwatch(old->socket.get());
        door->listener.reset();
        door->lane.files.clear();
    }
    std::vector<std::promise<void>> cleared(core_->loops.size());
    for (std::size_t i = 0; i < core_->loops.size(); ++i)
        asio::post(*core_->loops[i], [lane = core_->lanes[i].get(), done = &cleared[i]] {
            lane->files.clear();
            done->set_value();
        });
    for (auto& c : cleared) c.get_future().wait();
}

std::uint16_t MeshNode::port() const { return core_->port; }

std::size_t MeshNode::listedCount() const {
    std::lock_guard lock(core_->acceptorLock);
    return core_->run->index->byID.size();
}

std::string MeshNode::registeredName() const {
    if (advertisement_) return advertisement_->registeredName();
    return displayName_;
}

void MeshNode::discoverResolved(double timeout, std::function<void(std::vector<Found>)> done) {
    MeshAdvertisement::discoverResolved(timeout, std::move(done));
}

void MeshNode::discoverResolvedHere(double timeout, std::function<void(std::vector<Found>)> done) const {
    if (advertisement_) return advertisement_->discover(timeout, std::move(done));
    MeshAdvertisement::discoverResolved(timeout, std::move(done));
}

bool MeshNode::advertised() const { return advertisement_ && advertisement_->established(); }

std::string MeshNode::homeNetworkName() const {
    auto avahi = advertisement_ ? advertisement_->hostName() : MeshAdvertisement::daemonHostName();
    return avahi ? *avahi : localName(hostName());
}

std::string MeshNode::localName(std::string_view host) {
    std::string name;
    for (char c : host.substr(0, host.find('.'))) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ' || c == '\t') c = '-';
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') name += c;
    }
    return (name.empty() ? std::string("this-computer") : name) + ".local";
}

std::string MeshNode::defaultDisplayName() {
    std::string name = computerName();
    return name.empty() ? std::string("library") : name;
}

}  // namespace orlen

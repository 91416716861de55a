#pragma once

// Runs the desk's work on a thread of its own whose writes, flushes and
// renames the test sees one by one, each before the system carries it out
// (the kernel's seccomp user notification): a test can fill a real disk right
// before the writer's Nth write and free it before the Mth, as another program
// does while a clerk exports, at the same call in every run; or see that a
// folder is flushed after a file is renamed into it. No tracer, no preloaded
// library: only the system calls of that thread stop, and only for a moment.

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fin::test {

// A system call the watched thread is about to make.
struct WatchedCall
{
    enum Kind { Write, Sync, Rename } kind = Write;
    int fd = -1; // of a write or a flush
    pid_t thread = 0;

    // The file or folder the call's descriptor stands for, as the system
    // names it.
    QString target() const
    {
        char name[4096];
        const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(thread).arg(fd).toLatin1();
        const ssize_t n = ::readlink(link.constData(), name, sizeof name - 1);
        return n > 0 ? QFile::decodeName(QByteArray(name, n)) : QString();
    }
};

class WatchedCalls
{
public:
    // Runs work on a new thread whose calls are each handed to seen (on this
    // thread, while that one waits) before they go on as the system takes
    // them. Returns why the calls could not be watched (work then did not
    // run), or an empty text once work ran. What work throws is thrown here.
    static QString run(const std::function<void()> &work,
                       const std::function<void(const WatchedCall &)> &seen)
    {
        return run(work, seen, {});
    }

    // The same, with the calls fail names (by the error number it gives,
    // 0 for none) failing with that error instead of going on.
    static QString run(const std::function<void()> &work,
                       const std::function<void(const WatchedCall &)> &seen,
                       const std::function<int(const WatchedCall &)> &fail)
    {
        std::promise<int> listening;
        std::future<int> listener = listening.get_future();
        std::atomic<bool> done{false};
        std::atomic<bool> goesOn{false};
        std::exception_ptr thrown;
        std::thread worker([&] {
            // The filter stays with this thread alone, which ends with the work.
            int fd = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 ? installFilter() : -errno;
            listening.set_value(fd);
            if (fd < 0) {
                return;
            }
            // A first watched call that cannot succeed, to see that a watched
            // call goes on as the system takes it (EBADF), not failed by a
            // watcher that cannot let it go on (ENOSYS): else the work would
            // run with its writes failing.
            errno = 0;
            goesOn = ::syscall(SYS_write, -1, nullptr, 0) == -1 && errno == EBADF;
            if (goesOn) {
                try {
                    work();
                } catch (...) {
                    thrown = std::current_exception();
                }
            }
            done = true;
        });
        const int fd = listener.get();
        if (fd < 0) {
            worker.join();
            return QStringLiteral("cannot watch a thread's system calls (seccomp user "
                                  "notification, Linux 5.5 or later): %1")
                .arg(QString::fromLocal8Bit(std::strerror(-fd)));
        }
        QString failed = serve(fd, done, seen, fail);
        // Closed, a call still waiting fails at once (ENOSYS) and so does
        // every later one: the worker never waits for an answer that will not
        // come.
        ::close(fd);
        worker.join();
        if (failed.isEmpty() && !goesOn) {
            failed = QStringLiteral("the system did not let a watched call go on");
        }
        if (!failed.isEmpty()) {
            return QStringLiteral("cannot watch a thread's system calls (seccomp user "
                                  "notification, Linux 5.5 or later): %1")
                .arg(failed);
        }
        if (thrown) {
            std::rethrow_exception(thrown);
        }
        return {};
    }

private:
    static int installFilter()
    {
#if defined(__x86_64__)
        constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
        return -ENOSYS;
#endif
        const std::vector<long> watched = calls();
        std::vector<sock_filter> code = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (std::size_t i = 0; i < watched.size(); ++i) {
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(watched[i]),
                                    uint8_t(watched.size() - i), 0));
        }
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
        const long fd = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                  SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
        return fd < 0 ? -errno : int(fd);
    }

    static std::vector<long> calls()
    {
        return {
            SYS_write,  SYS_writev,    SYS_pwrite64, SYS_pwritev,   SYS_pwritev2,
            SYS_fsync,  SYS_fdatasync, SYS_renameat, SYS_renameat2,
#ifdef SYS_rename
            SYS_rename,
#endif
        };
    }

    static WatchedCall::Kind kindOf(long nr)
    {
        if (nr == SYS_fsync || nr == SYS_fdatasync) {
            return WatchedCall::Sync;
        }
        return nr == SYS_renameat || nr == SYS_renameat2
#ifdef SYS_rename
                       || nr == SYS_rename
#endif
                   ? WatchedCall::Rename
                   : WatchedCall::Write;
    }

    // Hands each call but the first (the worker's own check) to seen and lets
    // it go on; returns why it stopped before the work was done, or empty.
    static QString serve(int fd, const std::atomic<bool> &done,
                         const std::function<void(const WatchedCall &)> &seen,
                         const std::function<int(const WatchedCall &)> &fail)
    {
        seccomp_notif_sizes sizes{};
        if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
            sizes = {sizeof(seccomp_notif), sizeof(seccomp_notif_resp), sizeof(seccomp_data)};
        }
        std::vector<char> request(
            std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
        std::vector<char> response(
            std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
        bool first = true;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready == 0) {
                if (done) {
                    return {};
                }
                continue;
            }
            if (ready < 0 || (p.revents & (POLLHUP | POLLERR)) != 0) {
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                return {};
            }
            std::memset(request.data(), 0, request.size());
            auto *call = reinterpret_cast<seccomp_notif *>(request.data());
            if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) {
                if (errno == EINTR || errno == ENOENT) {
                    continue; // interrupted, or the caller went away meanwhile
                }
                return QStringLiteral("receiving a call: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
            }
            int error = 0;
            if (!first) {
                WatchedCall c;
                c.kind = kindOf(call->data.nr);
                c.fd = int(call->data.args[0]);
                c.thread = pid_t(call->pid);
                seen(c);
                error = fail ? fail(c) : 0;
            }
            first = false;
            std::memset(response.data(), 0, response.size());
            auto *answer = reinterpret_cast<seccomp_notif_resp *>(response.data());
            answer->id = call->id;
            if (error != 0) {
                answer->error = -error;
                answer->val = -1;
            } else {
                answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            }
            if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, answer) != 0 && errno != ENOENT) {
                return QStringLiteral("letting a call go on: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
    }
};

} // namespace fin::test

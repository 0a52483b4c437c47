// Other file systems met by a walk: a tmpfs and a proc file system mounted inside the scanned
// folder (mounting needs privileges: without them those tests are skipped with the reason), the
// mount table's classes, and a walk without a mount table.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/platform/mount_table.hpp"
#include "core/queries/queries.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/walk/walker.hpp"

namespace corvane {
namespace {

using testing::TempTree;

// Hidden entries are listed and links are not followed in all these tests; just the two file
// system choices vary.
ScanOptions options(bool stay, bool network = false) {
    ScanOptions o{true, stay, false, true};
    o.enter_network_filesystems = network;
    return o;
}

// A file system mounted at a folder of a test tree for the test's length.
class Mount {
public:
    // A failed mount does not throw: errno is kept at once, before another call can change it, and
    // the test must look at failure() before it writes below the target.
    Mount(const std::string& target, const char* type, const char* source) : target_(target) {
        if (::mount(source, target.c_str(), type, 0, nullptr) != 0) error_ = errno;
    }
    // Unmounts only what was mounted here. MNT_DETACH takes the mount out of the tree even while
    // something still uses it. Declare a Mount after its TempTree, so that it is destroyed first
    // and the folder is an ordinary one again when the tree goes.
    ~Mount() {
        if (error_ == 0) ::umount2(target_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time.
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    // Why the file system could not be mounted; empty when it is.
    std::string failure() const {
        return error_ == 0 ? std::string() : "cannot mount here: " + std::string(std::strerror(error_));
    }

private:
    std::string target_;
    // The errno of the failed mount; 0 means mounted, and so something to unmount.
    int error_ = 0;
};

// Looks among the root's direct children only, whose ids form one run starting at first_child. A
// missing name fails the test without ending it: the caller goes on with id 0, so expectations
// after it may fail too.
std::uint32_t child_named(const ScanTree& tree, std::string_view name) {
    const NodeView root = tree.node(ScanTree::root_id);
    for (std::uint32_t id = root.first_child; id < root.first_child + root.child_count; ++id)
        if (tree.name(id) == name) return id;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

TEST(Mounts, KernelFileSystemsAreNeverEnteredAndOthersOnlyWhenAllowed) {
    TempTree t;
    t.dir("tmp");
    t.dir("proc");
    t.file("a.txt", "12345");
    Mount tmpfs(t.path("tmp"), "tmpfs", "none");
    // Skipping returns from the test, so mounts already made are still undone by their
    // destructors.
    if (!tmpfs.failure().empty()) GTEST_SKIP() << tmpfs.failure();
    Mount proc(t.path("proc"), "proc", "proc");
    if (!proc.failure().empty()) GTEST_SKIP() << proc.failure();
    // Written after the mount, so the file lies in the tmpfs and not in the folder hidden beneath
    // it.
    t.file("tmp/inside", std::string(300, 'y'));

    struct Case {
        bool stay;
        SkipReason tmp;
        std::uint64_t logical;
        std::uint64_t other_filesystems;
    };
    // Staying, only the 5 bytes of a.txt count, and both tmp and proc are passed over. Otherwise
    // the 300 bytes in tmp are added, making 305, and proc alone is passed over.
    const Case cases[] = {
        {true, SkipReason::other_filesystem, 5, 2},
        {false, SkipReason::none, 305, 1},
    };
    for (const Case& c : cases) {
        auto tree = scan(t.path(), options(c.stay));
        ASSERT_TRUE(tree.has_value());
        const ScanSummary summary = tree->summary();
        EXPECT_EQ(summary.total_logical_bytes, c.logical) << c.stay;
        EXPECT_EQ(summary.other_filesystems, c.other_filesystems) << c.stay;
        EXPECT_EQ(summary.error_count, 0u) << c.stay;  // nothing of proc was read
        const NodeInfo proc_row = node_info(*tree, child_named(*tree, "proc")).value();
        EXPECT_EQ(proc_row.skipped, SkipReason::kernel_filesystem);
        EXPECT_EQ(proc_row.filesystem_type, "proc");
        EXPECT_EQ(proc_row.child_count, 0u);
        const NodeInfo tmp_row = node_info(*tree, child_named(*tree, "tmp")).value();
        EXPECT_EQ(tmp_row.skipped, c.tmp) << c.stay;
        // The type is reported for a mount that was not entered; an entered one carries none.
        EXPECT_EQ(tmp_row.filesystem_type, c.stay ? std::optional<std::string>("tmpfs") : std::nullopt);
        EXPECT_EQ(tmp_row.child_count, c.stay ? 0u : 1u);
        // A mount that was not entered has no allocated size; for an entered one the size is left
        // open.
        EXPECT_EQ(tmp_row.allocated_bytes, c.stay ? std::nullopt : tmp_row.allocated_bytes);
    }
    // Chosen as the root, a kernel file system is walked.
    auto proc_root = scan(t.path("proc"), options(true));
    ASSERT_TRUE(proc_root.has_value());
    // What proc lists changes with the running processes, so only a lower bound can be expected.
    EXPECT_GT(proc_root->size(), 10u);
}

TEST(Mounts, NetworkFileSystemsAreEnteredOnlyWhenAllowed) {
    // No network file system can be mounted here: a table that names the tmpfs one stands in.
    TempTree t;
    t.dir("share");
    Mount tmpfs(t.path("share"), "tmpfs", "none");
    if (!tmpfs.failure().empty()) GTEST_SKIP() << tmpfs.failure();
    t.file("share/remote", "abc");
    struct stat st;
    // Taken after mounting, so st_dev is the tmpfs's device, the one the table below must name.
    ASSERT_EQ(::stat(t.path("share").c_str(), &st), 0);
    const std::string table = t.path("mountinfo");
    // The temporary stream is closed at the end of this statement, so the table is complete before
    // the scan loads it.
    std::ofstream(table) << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         << "2 1 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / " << t.path("share")
                         << " rw - nfs4 server:/export rw\n";
    // Staying is off in both rounds, so the network option alone decides whether share is entered.
    for (bool network : {false, true}) {
        WalkConfig config;
        config.mount_table = table;
        auto tree = scan(t.path(), options(false, network), nullptr, {}, config);
        ASSERT_TRUE(tree.has_value());
        const NodeInfo share = node_info(*tree, child_named(*tree, "share")).value();
        EXPECT_EQ(share.skipped, network ? SkipReason::none : SkipReason::network_filesystem);
        EXPECT_EQ(share.filesystem_type, network ? std::nullopt : std::optional<std::string>("nfs4"));
        EXPECT_EQ(share.child_count, network ? 1u : 0u);
    }
}

TEST(Mounts, WithoutAMountTableTheWalkStaysOnOneFileSystemAndSaysSoOnce) {
    TempTree t;
    t.dir("tmp");
    t.dir("sub");
    Mount tmpfs(t.path("tmp"), "tmpfs", "none");
    if (!tmpfs.failure().empty()) GTEST_SKIP() << tmpfs.failure();
    t.file("tmp/inside", "xyz");
    WalkConfig config;
    // The table cannot be loaded, so tmp is skipped below although the options allow other file
    // systems.
    config.mount_table = t.path("no-such-table");
    testing::Recorder recorder;
    auto tree = scan(t.path(), options(false), nullptr, recorder.sink(), config);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(node_info(*tree, child_named(*tree, "tmp"))->skipped, SkipReason::other_filesystem);
    // Asserted, since the first error is read next.
    ASSERT_EQ(tree->error_count(), 1u);
    const EntryError error = tree->error(0);
    // The error is filed under the scanned folder; the table's path appears only in the message.
    EXPECT_EQ(error.path, t.path());
    EXPECT_EQ(error.message, t.path("no-such-table") +
                                 ": No such file or directory (os error 2): the walk stays on this folder's file system");
    EXPECT_FALSE(tree->cancelled());
}

TEST(MountTable, ClassesOfFileSystemTypes) {
    // The fuse types show that the whole name matters: fuseblk is local, fuse.sshfs is network.
    const std::pair<std::string_view, FilesystemClass> cases[] = {
        {"ext4", FilesystemClass::local},       {"tmpfs", FilesystemClass::local},
        {"btrfs", FilesystemClass::local},      {"fuseblk", FilesystemClass::local},
        {"proc", FilesystemClass::kernel},      {"sysfs", FilesystemClass::kernel},
        {"cgroup2", FilesystemClass::kernel},   {"devpts", FilesystemClass::kernel},
        {"binfmt_misc", FilesystemClass::kernel}, {"nsfs", FilesystemClass::kernel},
        {"nfs", FilesystemClass::network},      {"nfs4", FilesystemClass::network},
        {"cifs", FilesystemClass::network},     {"smb3", FilesystemClass::network},
        {"9p", FilesystemClass::network},       {"fuse.sshfs", FilesystemClass::network},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(filesystem_class(type), kind) << type;
}

TEST(MountTable, ReadsDevicesAndTypesAndFindsMountPointsByPath) {
    TempTree t;
    const std::string table = t.path("mountinfo");
    // The type follows the lone hyphen, whose place shifts with optional fields such as shared:1.
    // A malformed line does not make the load fail, and \040 is an escaped blank.
    std::ofstream(table) << "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                         << "not a mount line\n"
                         << "30 22 0:48 / /mnt/with\\040blank rw - nfs4 server:/x rw\n"
                         << "31 22 0:50 / /srv/sub rw - btrfs /dev/sdb1 rw\n";
    auto mounts = MountTable::load(table);
    ASSERT_TRUE(mounts.has_value()) << mounts.error();
    // The path is no mount point here, so the device number alone finds the entry.
    EXPECT_EQ(mounts->lookup(makedev(0, 48), "/elsewhere")->type, "nfs4");
    EXPECT_EQ(mounts->lookup(makedev(0, 48), "/elsewhere")->kind, FilesystemClass::network);
    // A device numbered apart from its mount (a btrfs subvolume) is found by the mount point.
    EXPECT_EQ(mounts->lookup(makedev(0, 99), "/srv/sub")->type, "btrfs");
    // Neither the device nor the path is listed: the path must be a mount point itself, and lying
    // below / is not enough.
    EXPECT_FALSE(mounts->lookup(makedev(0, 99), "/srv/other").has_value());
    EXPECT_EQ(mounts->lookup(makedev(0, 98), "/mnt/with blank")->type, "nfs4");

    // Creates an empty file, which load() must report as an error and not as a table without
    // entries.
    std::ofstream(t.path("empty"));
    auto empty = MountTable::load(t.path("empty"));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), t.path("empty") + " lists no mounts");
}

}  // namespace
}  // namespace corvane

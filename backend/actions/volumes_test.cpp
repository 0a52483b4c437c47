// The Linux volume list on fixture mount tables and sysfs trees built by each test.
#include <sys/statvfs.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "backend/actions/platform_linux.hpp"
#include "core/platform/mountinfo_linux.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

using namespace linux_platform;
using namespace corvane::mountinfo;

// An escape is a backslash with three octal digits: `\040` is 32, a space, and `\134` is 92, a
// backslash. The last two rows fix what happens to malformed ones: too few digits at the end of
// the text, or digits outside 0 to 7, leave the field as it was.
TEST(Mountinfo, DecodesOctalEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/media/usb\\040stick", "/media/usb stick"},
        {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
        {"/plain", "/plain"},
        {"/trailing\\04", "/trailing\\04"},
        {"/not\\999octal", "/not\\999octal"},
    };
    for (const auto& [field, decoded] : cases) EXPECT_EQ(decode_mount_field(field), decoded);
}

// The number of optional fields, here `shared:1 master:2`, varies by line, so the parser has to
// look for the lone `-` before it reads the type and the source. The mount point also comes back
// with its escape decoded.
TEST(Mountinfo, ReadsTheFieldsAroundTheOptionalOnes) {
    const auto entry = parse_mountinfo_line(
        "36 35 8:17 /sub /media/usb\\040stick rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw,uid=1000");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->major, 8u);
    EXPECT_EQ(entry->minor, 17u);
    EXPECT_EQ(entry->root, "/sub");
    EXPECT_EQ(entry->mount_point, "/media/usb stick");
    EXPECT_EQ(entry->fs_type, "vfat");
    EXPECT_EQ(entry->source, "/dev/sdb1");
    // Refused in turn: an empty line, one without the separator, one whose device number is not
    // numeric, and one cut short.
    for (std::string_view bad : {"", "36 35 8:17 / /m rw", "36 35 x:y / /m rw - ext4 /dev/sda1 rw", "1 2 3"})
        EXPECT_FALSE(parse_mountinfo_line(bad)) << bad;
}

// Gives each test its own temporary tree with a mount table and device folders, so that the code
// under test finds its block devices there and not in the machine's sysfs.
class VolumeList : public ::testing::Test {
protected:
    void SetUp() override {
        // sysfs: a fixed disk sda with partition sda1, a removable disk sdb with partition sdb1,
        // a whole fixed disk vda, and a CD drive sr0.
        make_device("8:1", "sda", "sda1", "0");
        make_device("8:17", "sdb", "sdb1", "1");
        make_device("254:0", "vda", "", "0");
        make_device("11:0", "sr0", "", "1");
        // Space figures come from statvfs on the mount point, which fails for a missing folder and
        // leaves zeros, so these folders have to be real.
        for (const char* point : {"root", "data", "usb stick", "bound", "tmp", "net", "cd", "sshfs", "over"})
            fs::create_directories(dir_ / "mnt" / point);
    }

    // The removable flag is written for the disk alone. For 8:17 the link leads to
    // `devices/sdb/sdb1`, whose `partition` file sends the lookup up to `devices/sdb/removable`,
    // so a partition gets its flag only if that step works.
    void make_device(const std::string& numbers, const std::string& disk, const std::string& partition,
                     const std::string& removable) {
        const fs::path disk_folder = dir_ / "devices" / disk;
        write_file(disk_folder / "removable", removable + "\n");
        // Without a partition the link leads to the disk folder itself, and the flag is read right
        // there.
        fs::path device = disk_folder;
        if (!partition.empty()) {
            device = disk_folder / partition;
            write_file(device / "partition", "1\n");
        }
        fs::create_directories(dir_ / "dev" / "block");
        fs::create_directory_symlink(device, dir_ / "dev" / "block" / numbers);
    }

    std::string mount_point(const std::string& name) const { return (dir_ / "mnt" / name).string(); }
    // The mount point as a mount table spells it: `usb stick` becomes `usb\040stick`. Only spaces
    // are escaped, so a fixture name with a tab or backslash would need more here.
    std::string escaped(const std::string& name) const {
        std::string text = mount_point(name);
        for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at)) text.replace(at, 1, "\\040");
        return text;
    }

    std::vector<VolumeInfo> list(const std::string& mountinfo) const {
        write_file(dir_ / "mountinfo", mountinfo);
        return list_volumes({(dir_ / "mountinfo").string(), (dir_ / "dev" / "block").string()});
    }

    TempDir dir_;
};

TEST_F(VolumeList, KeepsLocalDisksOnePerMountPointAndSkipsTheRest) {
    // Rows 20 to 23 and 28 stay. Device 8:1 appears three times because its mount points differ.
    // The tmpfs row has no link for 0:40, the nfs4, iso9660 and fuse.sshfs rows go by their type,
    // and the last line does not parse.
    const std::string table =
        "20 1 8:1 / " + escaped("root") + " rw shared:1 - ext4 /dev/sda1 rw\n" +
        "21 20 254:0 / " + escaped("data") + " rw - xfs /dev/vda rw\n" +
        "22 20 8:17 / " + escaped("usb stick") + " rw,nosuid - vfat /dev/sdb1 rw\n" +
        "23 20 8:1 /home " + escaped("bound") + " rw - ext4 /dev/sda1 rw\n" +
        "24 20 0:40 / " + escaped("tmp") + " rw - tmpfs tmpfs rw\n" +
        "25 20 0:50 / " + escaped("net") + " rw - nfs4 server:/export rw\n" +
        "26 20 11:0 / " + escaped("cd") + " ro - iso9660 /dev/sr0 ro\n" +
        "27 20 0:60 / " + escaped("sshfs") + " rw - fuse.sshfs me@host: rw\n" +
        "28 20 8:1 / /nonexistent/mount/point rw - ext4 /dev/sda1 rw\n" +
        "proc line that is not a mount\n";
    const auto volumes = list(table);
    ASSERT_EQ(volumes.size(), 5u);
    struct Expected {
        std::string mount_point;
        std::string file_system;
        bool removable;
    };
    // In table order, since the results are compared by index.
    const Expected expected[] = {
        {mount_point("root"), "ext4", false},
        {mount_point("data"), "xfs", false},
        {mount_point("usb stick"), "vfat", true},
        {mount_point("bound"), "ext4", false},
        {"/nonexistent/mount/point", "ext4", false},
    };
    // The fixture's mount points are plain folders below `dir_`, so they report the same total
    // size as `dir_` itself.
    struct statvfs space {};
    ASSERT_EQ(statvfs(dir_.path().c_str(), &space), 0);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(volumes[i].mount_point, expected[i].mount_point);
        EXPECT_EQ(volumes[i].file_system, expected[i].file_system);
        EXPECT_EQ(volumes[i].is_removable, expected[i].removable) << volumes[i].mount_point;
        EXPECT_EQ(volumes[i].name, "") << "the fixture devices have no readable label";
        // The fifth mount point does not exist, so its figures are checked separately below.
        if (i < 4) {
            EXPECT_EQ(volumes[i].total_bytes, std::uint64_t(space.f_blocks) * space.f_frsize);
        }
    }
    EXPECT_EQ(volumes[4].total_bytes, 0u) << "a failed space query lists zeros";
    EXPECT_EQ(volumes[4].available_bytes, 0u);
}

TEST_F(VolumeList, ALaterMountOnTheSamePointHidesTheEarlierOne) {
    const std::string over = escaped("over");
    EXPECT_EQ(list("30 1 8:1 / " + over + " rw - ext4 /dev/sda1 rw\n" + "31 30 8:17 / " + over +
                   " rw - vfat /dev/sdb1 rw\n")
                  .size(),
              1u);
    // The earlier entry must go even though the later mount is not listed itself. Erasing it only
    // when a new volume is added would leave the hidden ext4 mount in the result.
    const auto shadowed = list("30 1 8:1 / " + over + " rw - ext4 /dev/sda1 rw\n" + "31 30 0:40 / " + over +
                               " rw - tmpfs tmpfs rw\n");
    EXPECT_TRUE(shadowed.empty()) << "the point now shows a memory file system";
}

// The mount source is an image file the test can open, so the label comes from probing it
// directly. Device 8:1 merely supplies the sysfs folder without which the row would be dropped.
TEST_F(VolumeList, ReadsTheLabelWithBlkid) {
    const fs::path image = dir_ / "disk.img";
    write_file(image, "");
    // mke2fs takes the size of the file system from the file, so the empty file is first grown to
    // 1 MiB.
    fs::resize_file(image, 1 << 20);
    const std::string command = "mke2fs -q -F -L 'My Data' " + image.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "mke2fs is not available";
    const auto volumes = list("40 1 8:1 / " + escaped("data") + " rw - ext2 " + image.string() + " rw\n");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "My Data");
}

// Goes through the dispatcher to check the JSON text. `\351` decodes to the byte 0xE9, which is
// not valid UTF-8 on its own, so that mount point cannot be written as JSON text and its volume is
// missing from the answer.
TEST_F(VolumeList, TheCommandWritesEachVolumeAndLeavesOutMountPointsThatAreNotText) {
    write_file(dir_ / "mountinfo", "20 1 8:17 / " + escaped("usb stick") + " rw - vfat /dev/sdb1 rw\n" +
                                       "21 1 8:1 / /media/caf\\351 rw - ext4 /dev/sda1 rw\n");
    auto state = std::make_shared<AppState>();
    const Dispatcher dispatcher(state, make_platform({(dir_ / "mountinfo").string(), (dir_ / "dev" / "block").string()}));
    const CommandResult result = dispatcher.dispatch("list_volumes", "{}", {});
    ASSERT_EQ(result.kind, CommandResult::Kind::ok);
    struct statvfs space {};
    ASSERT_EQ(statvfs((dir_ / "mnt" / "usb stick").c_str(), &space), 0);
    const std::string total = std::to_string(std::uint64_t(space.f_blocks) * space.f_frsize);
    // The free space moves while other programs write; everything else is fixed.
    const std::string prefix = R"([{"name":"","mountPoint":)" + json_string(mount_point("usb stick")) +
                               R"(,"fileSystem":"vfat","totalBytes":)" + total + R"(,"availableBytes":)";
    // Matching the start and the end leaves just the digits of `availableBytes` unchecked as text,
    // and the parsed value is tested below.
    EXPECT_TRUE(result.body.starts_with(prefix)) << result.body;
    EXPECT_TRUE(result.body.ends_with(R"(,"isRemovable":true}])")) << result.body;
    const auto list = parse(result.body);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_GT(list[0]["availableBytes"].GetUint64(), 0u);
}

// Runs against the real machine, so it checks the shape and key order of the entries and no
// values. An empty list passes too.
TEST(Volumes, TheCommandListsThisMachinesVolumesInOrder) {
    Backend backend;
    const CommandResult result = backend.call("list_volumes", "{}");
    ASSERT_EQ(result.kind, CommandResult::Kind::ok);
    const auto list = parse(result.body);
    ASSERT_TRUE(list.IsArray());
    for (const auto& volume : list.GetArray()) {
        const char* keys[] = {"name", "mountPoint", "fileSystem", "totalBytes", "availableBytes", "isRemovable"};
        std::size_t at = 0;
        for (const auto& member : volume.GetObject()) EXPECT_STREQ(member.name.GetString(), keys[at++]);
        // The loop compares the members that are present; this count catches one missing from the
        // end.
        EXPECT_EQ(at, 6u);
    }
}

}  // namespace
}  // namespace corvane::desktop::testing

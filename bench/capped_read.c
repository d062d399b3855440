/* A card reader in a file, for bench/rescue.sh: mounts a folder holding
 * one file, "card.img", whose bytes are IMAGE's, read no faster than RATE
 * bytes a second. Reads bypass the page cache (direct_io), so that every
 * reader, cat or the rescue, goes at the card's pace every time.
 *
 *   capped_read IMAGE RATE MOUNTPOINT -o max_read=1048576 [fuse options]
 */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* image;
static int image_fd = -1;
static off_t image_size;
static double rate;
/* The time at which the bytes read so far would have been read at RATE:
 * every read waits until its own bytes would have come in. A reader that
 * pauses for less than a second keeps the time it paused, as a card
 * reader's buffer would, so that the rate is RATE whatever each request's
 * own overhead. */
static double ready_at;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int card_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/card.img") == 0) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = image_size;
        st->st_blksize = 4 << 20; /* cat reads as the rescue does: 4 MiB at a time */
        return 0;
    }
    return -ENOENT;
}

static int card_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                        enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, "card.img", NULL, 0, 0);
    return 0;
}

static int card_open(const char* path, struct fuse_file_info* fi)
{
    if (strcmp(path, "/card.img") != 0) {
        return -ENOENT;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        return -EACCES;
    }
    fi->direct_io = 1;
    return 0;
}

static int card_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    (void)fi;
    const ssize_t got = pread(image_fd, buf, size, offset);
    if (got < 0) {
        return -errno;
    }
    pthread_mutex_lock(&lock);
    const double start = now();
    if (ready_at < start - 1.0) {
        ready_at = start;
    }
    ready_at += (double)got / rate;
    const double wait = ready_at - start;
    pthread_mutex_unlock(&lock);
    if (wait > 0) {
        struct timespec t = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
        nanosleep(&t, NULL);
    }
    return (int)got;
}

static void* card_init(struct fuse_conn_info* conn, struct fuse_config* config)
{
    (void)config;
    conn->max_read = 1 << 20; /* as -o max_read says, requests of up to 1 MiB */
    return NULL;
}

static const struct fuse_operations operations = {
    .init = card_init,
    .getattr = card_getattr,
    .readdir = card_readdir,
    .open = card_open,
    .read = card_read,
};

int main(int argc, char* argv[])
{
    if (argc < 4) {
        return 2;
    }
    image = argv[1];
    rate = atof(argv[2]);
    image_fd = open(image, O_RDONLY);
    if (image_fd < 0 || rate <= 0) {
        return 1;
    }
    image_size = lseek(image_fd, 0, SEEK_END);
    /* fuse_main sees: the program, the mount point, then the options. */
    argv[2] = argv[0];
    return fuse_main(argc - 2, argv + 2, &operations, NULL);
}

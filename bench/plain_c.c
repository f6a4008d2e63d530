/* The small run's baseline: the program's transcript from a plain C program,
   linked the usual way. It reads all of standard input, takes each number with
   strtol (clamped to the 32-bit range), and writes the whole transcript with
   one write. Not interactive: it waits for the end of input before it writes,
   so it is a baseline for a run's cost, not a replacement. */
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *in;
static size_t in_len, in_cap;

/* Reads the number at *pos into *v as an input stream would: the nearer bound
   when out of range, 0 when no number begins there (both clear *ok), and *v
   left as it is at the end of input (which clears *ok too). */
static void next_number(const char **pos, int32_t *v, int *ok) {
    char *end;
    errno = 0;
    long n = strtol(*pos, &end, 10);
    *ok = 0;
    if (end == *pos) {
        while (**pos == ' ' || (**pos >= '\t' && **pos <= '\r')) ++*pos;
        if (**pos != 0) *v = 0;
        return;
    }
    *pos = end;
    if (n > INT32_MAX || (errno == ERANGE && n > 0)) {
        *v = INT32_MAX;
    } else if (n < INT32_MIN || (errno == ERANGE && n < 0)) {
        *v = INT32_MIN;
    } else {
        *v = (int32_t)n;
        *ok = **pos != 0;
    }
}

int main(void) {
    for (;;) {
        if (in_cap - in_len < 4096) {
            in_cap = in_cap ? 2 * in_cap : 65536;
            in = realloc(in, in_cap + 1);
            if (!in) return 1;
        }
        ssize_t n = read(0, in + in_len, in_cap - in_len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in_len += (size_t)n;
    }
    in[in_len] = 0;

    const char *pos = in;
    int ok = 1;
    int32_t count = 0;
    next_number(&pos, &count, &ok);
    if (count < 0) count = 0;
    static const char title[] = "Dyanmic Memory: Arrays of Instances (Solved)\n"
                                "How many instances of Num would you like to add? ";
    static const char prompt[] = "Enter a number: ";
    size_t size = sizeof title - 1 + (size_t)count * (sizeof prompt - 1) + 64;
    char *out = malloc(size);
    int32_t *nums = calloc(count ? (size_t)count : 1, sizeof *nums);
    if (!out || !nums) return 1;
    memcpy(out, title, sizeof title - 1);
    size_t len = sizeof title - 1;
    int32_t held = 0;
    for (int32_t i = 0; i < count; ++i) {
        memcpy(out + len, prompt, sizeof prompt - 1);
        len += sizeof prompt - 1;
        if (ok) next_number(&pos, &held, &ok);
        nums[i] = held;
    }
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += (uint32_t)nums[i];
    free(nums);
    len += (size_t)sprintf(out + len, "The sum is %d\nDone!\n", (int)(int32_t)sum);
    for (size_t done = 0; done < len;) {
        ssize_t n = write(1, out + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;
        done += (size_t)n;
    }
    return 0;
}

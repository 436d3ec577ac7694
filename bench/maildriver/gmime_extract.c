/* The peer of the import benchmark: parses each message with GMime and writes every part
 * decoded to a file (embedded messages as they are printed), then removes the files again, as
 * the import harness does.
 *   gmime_extract OUTDIR REPEAT FILE... */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

struct run {
  const char *outdir;
  int files;
};

static void write_part(GMimeObject *parent, GMimeObject *part, gpointer data) {
  struct run *run = data;
  (void)parent;
  char path[4096];
  snprintf(path, sizeof path, "%s/part%d", run->outdir, run->files++);
  GMimeStream *out = NULL;
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (!inner) return;
    out = g_mime_stream_fs_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, NULL);
    if (out) g_mime_object_write_to_stream(GMIME_OBJECT(inner), NULL, out);
  } else if (GMIME_IS_PART(part)) {
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
    if (!content) return;
    out = g_mime_stream_fs_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, NULL);
    if (out) g_mime_data_wrapper_write_to_stream(content, out);
  }
  if (out) {
    g_mime_stream_flush(out);
    g_object_unref(out);
  }
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: gmime_extract OUTDIR REPEAT FILE...\n");
    return 2;
  }
  g_mime_init();
  int repeat = atoi(argv[2]), failed = 0;
  for (int r = 0; r < repeat; ++r) {
    for (int i = 3; i < argc; ++i) {
      GMimeStream *in = g_mime_stream_fs_open(argv[i], O_RDONLY, 0, NULL);
      if (!in) {
        ++failed;
        continue;
      }
      GMimeParser *parser = g_mime_parser_new_with_stream(in);
      GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
      struct run run = {argv[1], 0};
      if (message) {
        g_mime_message_foreach(message, write_part, &run);
        g_object_unref(message);
      } else {
        ++failed;
      }
      g_object_unref(parser);
      g_object_unref(in);
      for (int n = 0; n < run.files; ++n) {
        char path[4096];
        snprintf(path, sizeof path, "%s/part%d", argv[1], n);
        unlink(path);
      }
    }
  }
  printf("gmime: %d failed\n", failed);
  g_mime_shutdown();
  return 0;
}

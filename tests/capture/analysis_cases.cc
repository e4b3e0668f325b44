/*
 * Builds the table of capture-analysis end-to-end cases: each case names the files to write, the
 * command line to run and the golden report to compare against. Captures are star-separated
 * records tagged HEADR, DBASE, ATTMT and FOOTR. The cases probe repeats across databases, line
 * endings, capture lists, shifted and missing fields, overlong and oversized values, and unknown
 * tags. kTwoDatabases is shared so that one capture can be run plain, verbose, with Windows line
 * ends and through a list.
 */
#include "tests/capture/analysis_cases.h"

namespace xaroest_test {

// Two databases on one server: report.pdf appears twice in sales.qdx and once in hr.qdx, and
// budget 2026.xlsx appears once in each, so repeats are counted both within a database and across
// databases. The FOOTR count of 2 records two databases that the capturing run could not read,
// which makes a run over this capture partial. In most ATTMT records here the first number is the
// third plus the fourth, for example 2054 = 10 + 2044.
const char* const kTwoDatabases =
    "HEADR*/data*0*0*0\n"
    "DBASE*/data/sales.qdx*20480*1\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*5010*budget 2026.xlsx*16*4994*5120*2\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "DBASE*/data/hr.qdx*10240*1\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*1048590*handbook.docx*13*1048577*786432*3\n"
    "ATTMT*5010*budget 2026.xlsx*16*4994*5120*2\n"
    "FOOTR*2\n";

namespace {

// Puts a carriage return before every line feed, so a case can check that "\r\n" lines give the
// same report as the "\n" originals; WindowsLineEndsReadAsUnixOnes reuses the two_databases golden
// for this.
std::string WithWindowsLineEnds(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// Returns a fresh vector on each call. The parameterised test builds its suite from it and names
// each test after the case's name, so names must stay unique and use only characters a test name
// can take.
std::vector<AnalysisCase> CaptureAnalysisCases() {
  const std::string name127(123, 'n');  // with ".csv": the whole path field
  const std::string name128(124, 'n');  // one character too many
  // 296 + 4 gives a 300-byte name, far past the 127-byte field rather than at its edge. The same
  // list also names a missing file and ends on a.csv without a line feed.
  const std::string name300(296, 'n');
  // In StarInANameShiftsTheFields the name a*b.pdf contains the separator, so b.pdf lands in the
  // name-length field and every later field moves one place. SizesOf2GBAndMore writes 32-bit sizes
  // as signed text: -1294967296 is 3,000,000,000 read unsigned, -2147483648 is 2^31, and -1 is
  // 4,294,967,295. In the database-size case, 4294967296 is exactly 2^32, one more is the first
  // value refused, and 18446744073709551615 is the largest 64-bit value. The two hubs sum to
  // 6,000,000,000 KB.
  return {
      {"TwoDatabasesWithRepeatsAcrossThem",
       {{"run.csv", kTwoDatabases}},
       {"-a", "run.csv"},
       "two_databases"},
      {"TwoDatabasesVerbose",
       {{"run.csv", kTwoDatabases}},
       {"-a", "run.csv", "-v"},
       "two_databases_verbose"},
      // -v rows at the name field's edges (24, 25 and 26 bytes, a cut
      // UTF-8 character, a control byte), every compression type's
      // field, and counts of ten digits.
      {"VerboseRowEdges",
       {{"run.csv",
         "DBASE*/data/a.qdx*90000*1\n"
         "ATTMT*30*abcdefghijklmnopqrstuvwx*24*6*5000*0\n"
         "ATTMT*31*abcdefghijklmnopqrstuvwxy*25*6*5000*1\n"
         "ATTMT*32*abcdefghijklmnopqrstuvwxyz*26*6*5000*2\n"
         "ATTMT*33*abcdefghijklmnopqrstuvw\xc3\xa9z*26*7*5000*3\n"
         "ATTMT*34*tab\there*8*26*5000*7\n"
         "ATTMT*35*\x7f*1*34*5000*65535\n"
         "ATTMT*4294967295*max.bin*7*4294967288*4294967295*1\n"
         "ATTMT*30*abcdefghijklmnopqrstuvwx*24*6*5000*0\n"
         "FOOTR*0\n"}},
       {"-a", "run.csv", "-v"},
       "verbose_row_edges"},
      {"WindowsLineEndsReadAsUnixOnes",
       {{"run.csv", WithWindowsLineEnds(kTwoDatabases)}},
       {"-a", "run.csv"},
       "two_databases"},
      {"SameFileListedTwice",
       {{"run.csv", kTwoDatabases}, {"runs.ind", "run.csv\nrun.csv\n"}},
       {"-a", "runs.ind", "-v", "-p"},
       "list_same_file_twice"},
      {"ListEndsAtAnEmptyLine",
       {{"a.csv", "DBASE*/data/a.qdx*100*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"},
        {"b.csv", "DBASE*/data/b.qdx*200*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"},
        {"c.csv", "DBASE*/data/c.qdx*300*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"},
        {"runs.ind", "a.csv\nb.csv\n\nc.csv\n"}},
       {"-a", "runs.ind", "-Z"},
       "list_ends_at_empty_line"},
      {"ListWithMissingAndOverlongNames",
       {{"a.csv", "DBASE*/data/a.qdx*100*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"},
        {name127 + ".csv", "DBASE*/data/long.qdx*100*1\n"},
        {name128 + ".csv", "DBASE*/data/longer.qdx*100*1\n"},
        {"runs.index.csv", "missing.csv\n" + name300 + ".csv\n" + name128 +
                               ".csv\n" + name127 + ".csv\na.csv"}},
       {"-a", "runs.index.csv", "-Z"},
       "list_missing_and_overlong_names"},
      {"StarInANameShiftsTheFields",
       {{"star.csv",
         "DBASE*/data/a.qdx*100*1\n"
         "ATTMT*11*a*b.pdf*7*4*3072*1\n"
         "FOOTR*0\n"}},
       {"-a", "star.csv", "-v", "-Z"},
       "star_in_name"},
      {"BareFooterIsAnUnknownTag",
       {{"bare.csv", "DBASE*/data/a.qdx*100*1\nFOOTR\n"}},
       {"-a", "bare.csv", "-Z"},
       "bare_footer"},
      {"DatabaseRecordWithoutItsAnalysedField",
       {{"short.csv",
         "HEADR*/data*0*50*8\n"
         "DBASE*/data/a.qdx*100*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "DBASE*/data/b.qdx*200\n"
         "ATTMT*5010*budget 2026.xlsx*16*4994*5120*2\n"
         "DBASE*/data/c.qdx*300*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "FOOTR*0\n"}},
       {"-a", "short.csv", "-v", "-p", "-Z"},
       "database_without_analysed"},
      {"OnlyTheFirstCompleteHeaderCounts",
       {{"headers.csv",
         "HEADR**0*40*2\n"
         "HEADR*/data*0*30*8\n"
         "HEADR*/data*0*80*8\n"
         "DBASE*/data/a.qdx*100*1\n"
         "FOOTR*0\n"}},
       {"-a", "headers.csv", "-p", "-Z"},
       "second_header"},
      {"HeaderWithAnEmptyPathStoresItsFieldsShifted",
       {{"header.csv", "HEADR**0*40*2\nDBASE*/data/a.qdx*100*1\nFOOTR*0\n"}},
       {"-a", "header.csv", "-p", "-Z"},
       "header_empty_path"},
      {"EmptyFile", {{"empty.csv", ""}}, {"-a", "empty.csv"}, "empty_file"},
      {"UnknownTagsAndBlankLines",
       {{"tags.csv",
         "XXXXX*1\n"
         "attmt*2054*report.pdf*10*2044*1907*1\n"
         "ATTMTX*2054*report.pdf*10*2044*1907*1\n"
         "\n"
         "*\n"
         "DBASE*/data/a.qdx*100*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"}},
       {"-a", "tags.csv", "-Z"},
       "unknown_tags"},
      {"OverlongRecordIsOneRejectedLine",
       {{"long.csv", "DBASE*/data/a.qdx*100*1\nATTMT*1*" + std::string(500, 'n') +
                         "*500*1*1*0\nATTMT*2054*report.pdf*10*2044*1907*1\n"}},
       {"-a", "long.csv", "-v", "-Z"},
       "overlong_record"},
      {"SkippedDatabaseWithSampling",
       {{"sampled.csv",
         "HEADR*/data*0*50*8\n"
         "DBASE*/data/a.qdx*3000*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "ATTMT*1048590*handbook.docx*13*1048577*786432*3\n"
         "DBASE*/data/b.qdx*1000*0\n"
         "FOOTR*1\n"}},
       {"-a", "sampled.csv", "-p", "-v"},
       "skipped_database"},
      {"CompressionTypeAboveThree",
       {{"types.csv",
         "DBASE*/data/a.qdx*2048*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*7\n"
         "ATTMT*1048590*handbook.docx*13*1048577*786432*3\n"
         "ATTMT*21*notes.txt*9*12*12*0\n"}},
       {"-a", "types.csv", "-v", "-Z"},
       "compression_type_7"},
      {"SizesOf2GBAndMore",
       {{"big.csv",
         "DBASE*/data/big.qdx*-1294967296*1\n"
         "ATTMT*-2147483637*dump-2g.bin*11*-2147483648*-2147483648*0\n"
         "ATTMT*-1294967284*image-3g.iso*12*-1294967296*-1794967296*2\n"
         "ATTMT*6*max.raw*7*-1*-1*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"}},
       {"-a", "big.csv", "-v"},
       "sizes_2gb_and_more"},
      // Two servers of 3,000,000,000 KB each: the sum passes 2^32 KB.
      {"ServersWhoseSumPasses4TiB",
       {{"hub1.csv",
         "HEADR*/data*0*0*0\nDBASE*/data/huge.qdx*3000000000*1\n"
         "ATTMT*4294967290*a.iso*10*4294967280*4294967295*0\nFOOTR*0\n"},
        {"hub2.csv",
         "HEADR*/data*0*0*0\nDBASE*/data/huge.qdx*3000000000*1\n"
         "ATTMT*4294967290*a.iso*10*4294967280*4294967295*0\nFOOTR*0\n"},
        {"fleet.ind", "hub1.csv\nhub2.csv\n"}},
       {"-a", "fleet.ind", "-p"},
       "servers_past_4tib"},
      // A database is at most 2^32 KB: a record that says more is a record
      // with errors, and its database is not counted.
      {"DatabaseSizesPast2To32KBAreRecordErrors",
       {{"sizes.csv",
         "HEADR*/data*0*0*0\n"
         "DBASE*/data/largest.qdx*4294967296*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "DBASE*/data/past.qdx*4294967297*1\n"
         "DBASE*/data/wrapping.qdx*18446744073709551615*1\n"
         "DBASE*/data/small.qdx*100*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "FOOTR*0\n"}},
       {"-a", "sizes.csv", "-Z"},
       "database_sizes_past_2_to_32"},
      {"AttachmentsBeforeTheFirstDatabase",
       {{"early.csv",
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "DBASE*/data/a.qdx*100*1\n"
         "ATTMT*2054*report.pdf*10*2044*1907*1\n"
         "DBASE*/data/b.qdx*100*1\n"}},
       {"-a", "early.csv", "-v", "-Z"},
       "attachments_before_first_database"},
  };
}

}  // namespace xaroest_test

#include "csv_export.h"

#include <string>

#include "test_support.h"

using test_support::fresh_dir;
using test_support::read_file;
using test_support::write_file;

TEST(ExportCsv, WritesInterleavedLines) {
    SpiralPoint strand1[] = {
        {15.005, 0.005, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {-1.25, 2.5, 1e-7, 2.399963229728653, 24.9715367938, 3, 'C'},
    };
    SpiralPoint strand2[] = {
        {15.5, -0.5, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {0.0, -0.0000004, 1e-7, 2.399963229728653, 24.9715367938, 3, 'C'},
    };
    SpiralState state{strand1, strand2, 2, 2};
    std::filesystem::path dir = fresh_dir();
    std::filesystem::path path = dir / "out.csv";
    write_file(path, std::string(100000, 'x'));  // an existing file is overwritten from the start
    testing::internal::CaptureStdout();
    export_csv(&state, path.c_str());
    EXPECT_EQ("Exported spiral to: " + path.string() + "\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(
        "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n"
        "1,0,15.005000,0.005000,0.005000,0.000000,-1.605642e+00,0,A,Point\n"
        "2,0,15.500000,-0.500000,0.005000,0.000000,-1.605642e+00,0,A,Point\n"
        "1,1,-1.250000,2.500000,0.000000,2.399963,2.497154e+01,3,C,Tetrahedron\n"
        "2,1,0.000000,-0.000000,0.000000,2.399963,2.497154e+01,3,C,Tetrahedron\n",
        read_file(path));
    std::filesystem::remove_all(dir);
}

TEST(ExportCsv, Failures) {
    SpiralState empty{nullptr, nullptr, 0, 0};
    std::filesystem::path dir = fresh_dir();
    struct Case {
        const char *what;
        std::string path;
        std::string out;
        std::string err;
        std::string content;  // "-": no file must exist; "skip": a device, not read back
    };
    const Case kCases[] = {
        {"no points: header only", (dir / "empty.csv").string(),
         "Exported spiral to: " + (dir / "empty.csv").string() + "\n", "",
         "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n"},
        // Opening succeeds, writing fails: no confirmation over a truncated file.
        {"full device", "/dev/full", "", "Error: Failed to write output file: /dev/full\n", "skip"},
        {"missing directory", (dir / "no" / "such.csv").string(), "",
         "Error: Cannot create output file: " + (dir / "no" / "such.csv").string() + "\n", "-"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        export_csv(&empty, c.path.c_str());
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
        if (c.content == "skip") {
            continue;
        }
        if (c.content == "-") {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        } else {
            EXPECT_EQ(c.content, read_file(c.path));
        }
    }
    std::filesystem::remove_all(dir);
}

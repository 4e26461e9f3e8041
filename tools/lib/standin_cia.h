// A stand-in for the port's CIA template, for builds and tests without the
// port's own files.
#pragma once

#include "base/bytes.h"

namespace corvane {

/// A complete CIA laid out as a standard 3DS title packer lays one out: one
/// unencrypted NCCH content with placeholder code, banner and logo, `smdh`
/// (normally 14016 bytes) as the ExeFS icon and in the meta, and a RomFS
/// holding one small file, placeholder.txt. Every size and digest in it is
/// right. The certificate chain (CA00000003, XS0000000c, CP0000000b), the
/// ticket and the TMD have the shapes CIA readers expect, with zero
/// signatures and keys; the ticket and the TMD describe the one content, the
/// extended header's access descriptor permits what the extended header asks
/// for, and the TMD's save data size is the extended header's (512 KiB).
/// The same `smdh` always gives the same bytes.
Bytes makeStandInCIA(ByteView smdh);

/// The level-3 image inside the stand-in's RomFS (174 bytes).
Bytes standInLevel3();

}  // namespace corvane

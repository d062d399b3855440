// tamberlin-thumbnailer: the thumbnail of an X3F photo for the desktop's
// thumbnail factories, which run it once for each photo a file manager
// shows (tamberlin.thumbnailer).
#include "core/Platform.h"
#include "thumbnails/posix/Thumbnailer.h"

int main(int argc, char** argv)
{
    tamberlin::RemoveUnfinishedOutputsOnSignals();
    return tamberlin::thumbnails::RunThumbnailer(tamberlin::ProgramArguments(argc, argv), tamberlin::RealFileSystem(),
                                                 tamberlin::thumbnails::FillFactoryFile);
}

// kelta_model_reader: the assimp loader's reader process. It reads one model
// file under the limits it is given and answers its arrays on standard
// output; the loader starts it (Kelta_CAssimpLoader::ReaderProcess) so that
// a file that crashes or exhausts assimp ends this process only.
#include "internal/AssimpRead.h"

int main(int argc, char** argv) { return kelta::RunModelReader(argc, argv); }

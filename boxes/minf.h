// Media information container: media headers, data information and the sample tables.
#pragma once

#include <memory>

#include "boxes/box_base.h"

// Forward declarations are enough for the unique_ptr members as long as the constructor and
// destructor are defined where these types are complete.
class BoxVMHD;
class BoxSMHD;
class BoxDINF;
class BoxSTBL;

class BoxMINF : public BoxBase {
public:
    BoxMINF();
    ~BoxMINF() override;
    BoxMINF(const BoxMINF&) = delete;
    BoxMINF& operator=(const BoxMINF&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();

    std::unique_ptr<BoxVMHD> m_pVMHD;
    std::unique_ptr<BoxSMHD> m_pSMHD;
    std::unique_ptr<BoxDINF> m_pDINF;
    // The one required child: ReadData reports a failure when this is still null after the walk.
    std::unique_ptr<BoxSTBL> m_pSTBL;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};

// Codec tag tables: FourCCs, WAVE tags and MPEG-4 object types mapped to codec ids.
#pragma once

// The strip page's script. The strip is not built yet; this page only shows so.
'use strict';

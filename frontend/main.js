// The panel page's script. The panel is not built yet; this page only shows so.
'use strict';

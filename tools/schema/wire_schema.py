"""Every wire type, in one list, with the constants the public header
declares. Each module holds the types of one area; order within and between
modules does not matter (the generator sorts declarations by dependency)."""

import types_basic
import types_expression
import types_qualifier_assign
import types_access
import types_workflow_actions
import types_limits_menus
import server_info_tags
import records_shared
import records_shared_results
import records_name_args
import records_first_contact
import records_entries
import records_entry_services
import records_forms
import records_fields
import records_views
import records_tasks
import records_char_menus
import records_multi_schema
import records_filters
import records_escalations
import records_active_links
import records_containers
import records_server_admin
import records_support_users
import records_alerts_menus
import records_images_debugger
import types_assembled

# Public types, then the procedure records.
MODULES = [
    types_basic,
    types_expression,
    types_qualifier_assign,
    types_access,
    types_workflow_actions,
    types_limits_menus,
    server_info_tags,
    records_shared,
    records_shared_results,
    records_name_args,
    records_first_contact,
    records_entries,
    records_entry_services,
    records_forms,
    records_fields,
    records_views,
    records_tasks,
    records_char_menus,
    records_multi_schema,
    records_filters,
    records_escalations,
    records_active_links,
    records_containers,
    records_server_admin,
    records_support_users,
    records_alerts_menus,
    records_images_debugger,
    types_assembled,
]

TYPES = [t for m in MODULES for t in m.TYPES]
CONSTANTS = [c for m in MODULES for c in getattr(m, 'CONSTANTS', [])]

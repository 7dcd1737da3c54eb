<SqlConnection engine="sqlite" database="Demo.db"/>
